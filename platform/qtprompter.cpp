#include "platform/qtprompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include <array>
#include <utility>

namespace platform {
namespace {

// The buttons of each set in their order on the box; the default button counts in this order.
struct ButtonSet
{
    MessageButtons buttons;
    std::array<QMessageBox::StandardButton, 3> order;
};

constexpr std::array kButtonSets {
    ButtonSet { MessageButtons::Ok, { QMessageBox::Ok } },
    ButtonSet { MessageButtons::OkCancel, { QMessageBox::Ok, QMessageBox::Cancel } },
    ButtonSet { MessageButtons::YesNo, { QMessageBox::Yes, QMessageBox::No } },
    ButtonSet {
        MessageButtons::YesNoCancel, { QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel } },
    ButtonSet { MessageButtons::RetryCancel, { QMessageBox::Retry, QMessageBox::Cancel } },
    ButtonSet { MessageButtons::AbortRetryIgnore,
        { QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore } },
};

constexpr std::array<std::pair<QMessageBox::StandardButton, MessageAnswer>, 7> kAnswers { {
    { QMessageBox::Ok, MessageAnswer::Ok },
    { QMessageBox::Cancel, MessageAnswer::Cancel },
    { QMessageBox::Yes, MessageAnswer::Yes },
    { QMessageBox::No, MessageAnswer::No },
    { QMessageBox::Retry, MessageAnswer::Retry },
    { QMessageBox::Abort, MessageAnswer::Abort },
    { QMessageBox::Ignore, MessageAnswer::Ignore },
} };

constexpr std::array<std::pair<MessageIcon, QMessageBox::Icon>, 5> kIcons { {
    { MessageIcon::None, QMessageBox::NoIcon },
    { MessageIcon::Information, QMessageBox::Information },
    { MessageIcon::Warning, QMessageBox::Warning },
    { MessageIcon::Error, QMessageBox::Critical },
    { MessageIcon::Question, QMessageBox::Question },
} };

QString q(const std::string &text)
{
    return QString::fromStdString(text);
}

// The window manager writes the caption in a bold font between the box's icon and its buttons
// (minimise, maximise, close), and cuts what does not fit: Qt leaves room for the caption in the
// plain font and 50 pixels beside it, so a box with a short message had its caption cut to
// "VE... OR". Wide enough for the caption in bold and a line-high square for each of those four.
void fitCaption(QMessageBox &box)
{
    QFont bold = box.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int width = metrics.horizontalAdvance(box.windowTitle()) + 4 * (metrics.height() + 8);
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed),
            grid->rowCount(), 0, 1, grid->columnCount());
}

constexpr uint32_t kRunJob = kAppMessage + 0x3F00;

} // namespace

QtPrompter::QtPrompter()
    : m_gui([](uint32_t message, uintptr_t wParam, intptr_t) -> intptr_t {
        if (message == kRunJob)
            (*reinterpret_cast<const std::function<void()> *>(wParam))();
        return 0;
    })
{
}

// Widgets live on the GUI thread only; another thread's question travels there as a message.
void QtPrompter::onGuiThread(const std::function<void()> &job)
{
    if (m_gui.isOwnThread())
        job();
    else
        m_gui.send(kRunJob, reinterpret_cast<uintptr_t>(&job));
}

std::string QtPrompter::qtFilter(const std::vector<FileFilter> &filters)
{
    QStringList parts;
    for (const FileFilter &f : filters) {
        QStringList patterns = q(f.patterns).split(';', Qt::SkipEmptyParts);
        for (QString &p : patterns) {
            p = p.trimmed();
            if (p == "*.*")
                p = "*";
        }
        parts << QString("%1 (%2)").arg(q(f.description), patterns.join(' '));
    }
    return parts.join(";;").toStdString();
}

MessageAnswer QtPrompter::messageBox(const MessageBoxRequest &request)
{
    MessageAnswer answer = cautiousAnswer(request.buttons);
    onGuiThread([&] {
        ButtonSet set = kButtonSets[0];
        for (const ButtonSet &s : kButtonSets)
            if (s.buttons == request.buttons)
                set = s;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        for (const auto &[ours, qt] : kIcons)
            if (ours == request.icon)
                icon = qt;
        QString caption = q(request.caption);
        if (caption.isEmpty())
            caption = request.icon == MessageIcon::Error ? QStringLiteral("Error")
                                                         : QCoreApplication::applicationName();
        QMessageBox::StandardButtons all;
        for (QMessageBox::StandardButton b : set.order)
            all |= b;
        QMessageBox box(
            icon, caption, q(request.text), all, qobject_cast<QWidget *>(request.owner));
        fitCaption(box);
        const auto wanted = static_cast<size_t>(request.defaultButton);
        box.setDefaultButton(wanted < set.order.size() && set.order[wanted] != QMessageBox::NoButton
                ? set.order[wanted]
                : set.order[0]);
        const auto pressed = QMessageBox::StandardButton(box.exec());
        // Closed by the window's close button or Escape: the cautious answer stays.
        for (const auto &[qt, ours] : kAnswers)
            if (qt == pressed)
                answer = ours;
    });
    return answer;
}

std::optional<std::string> QtPrompter::fileDialog(const FileDialogRequest &request)
{
    std::optional<std::string> chosen;
    onGuiThread([&] {
        QFileDialog dialog(qobject_cast<QWidget *>(request.owner), q(request.title),
            q(request.initialPath), q(qtFilter(request.filters)));
        // Qt's own dialog (a native one is chosen only as it shows): a desktop's native dialog
        // may run a loop of its own that the held presses of the program's windows cannot count.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        switch (request.kind) {
        case FileDialogKind::Open:
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFile);
            break;
        case FileDialogKind::Save:
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.setDefaultSuffix(q(request.defaultSuffix));
            break;
        case FileDialogKind::Folder:
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly);
            break;
        }
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().front().toStdString();
    });
    return chosen;
}

} // namespace platform
