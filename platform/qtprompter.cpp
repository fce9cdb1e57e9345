#include "platform/qtprompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QThread>

#include <array>
#include <utility>

namespace platform {
namespace {

struct ButtonSet
{
    MessageButtons buttons;
    QMessageBox::StandardButtons qt;
    QMessageBox::StandardButton defaultButton;
};

constexpr std::array kButtonSets {
    ButtonSet { MessageButtons::Ok, QMessageBox::Ok, QMessageBox::Ok },
    ButtonSet { MessageButtons::OkCancel, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok },
    ButtonSet { MessageButtons::YesNo, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes },
    ButtonSet { MessageButtons::YesNoCancel,
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes },
    ButtonSet {
        MessageButtons::RetryCancel, QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry },
    ButtonSet { MessageButtons::AbortRetryIgnore,
        QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Abort },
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

// Widgets live on the GUI thread only.
template <typename Function> auto onGuiThread(Function f) -> decltype(f())
{
    if (!qApp || QThread::currentThread() == qApp->thread())
        return f();
    decltype(f()) result {};
    QMetaObject::invokeMethod(
        qApp, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
}

QString q(const std::string &text)
{
    return QString::fromStdString(text);
}

} // namespace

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
    return onGuiThread([&] {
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
        QMessageBox box(icon, caption, q(request.text), set.qt, request.owner);
        box.setDefaultButton(set.defaultButton);
        const auto pressed = QMessageBox::StandardButton(box.exec());
        for (const auto &[qt, ours] : kAnswers)
            if (qt == pressed)
                return ours;
        // Closed by the window's close button or Escape.
        return cautiousAnswer(request.buttons);
    });
}

std::optional<std::string> QtPrompter::fileDialog(const FileDialogRequest &request)
{
    return onGuiThread([&]() -> std::optional<std::string> {
        QFileDialog dialog(
            request.owner, q(request.title), q(request.initialPath), q(qtFilter(request.filters)));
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
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().front().toStdString();
    });
}

} // namespace platform
