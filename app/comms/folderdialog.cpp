/*
 * Runs the platform's folder chooser and turns its answer into a result code, a native path and a
 * display name. DoModal clears the previous result, lets OnInitialized fill in the starting
 * folder, waits for the choice and reports it through OnSelChanged. SetSelection and SetStatusText
 * take effect only while that call is in progress, when the selection pointer is set.
 */
#include "app/comms/folderdialog.h"

#include "platform/prompter.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

CFolderDialog::CFolderDialog(
    const QString &title, const QString &initialFolder, QWidget *parent, unsigned flags)
    : QDialog(parent)
    , m_title(title)
    , m_initialFolder(initialFolder.left(MaxPath - 1))
    , m_flags(flags)
{
}

CFolderDialog::~CFolderDialog() = default;

void CFolderDialog::SetInitialFolder(const QString &path)
{
    // Cut to 259 characters, one short of MaxPath, as in the constructor.
    m_initialFolder = path.left(MaxPath - 1);
}

bool CFolderDialog::SetRootFolder(const QString &path)
{
    if (path.isNull()) {
        m_root.clear();
        return true;
    }
    if (!QFileInfo(path).isDir())
        return false;
    m_root = path;
    return true;
}

void CFolderDialog::SetSelection(const QString &path)
{
    if (m_browserSelection)
        *m_browserSelection = path;
}

void CFolderDialog::SetStatusText(const QString &text)
{
    if (m_browserSelection)
        m_statusText = text;
}

void CFolderDialog::OnInitialized()
{
    if (!m_initialFolder.isEmpty())
        SetSelection(m_initialFolder);
}

void CFolderDialog::OnSelChanged(const QString &path)
{
    if ((m_flags & BIF_STATUSTEXT) && !path.isEmpty())
        SetStatusText(path);
}

int CFolderDialog::OnValidateFailed(const QString &)
{
    QApplication::beep();
    return 1;
}

int CFolderDialog::DoModal()
{
    m_chosenPath.clear();
    m_displayName.clear();
    QString selection;
    m_browserSelection = &selection;
    OnInitialized();
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::Folder;
    request.title = m_title.toStdString();
    request.initialPath = selection.toStdString();
    request.owner = parentWidget();
    const auto chosen = platform::fileDialog(request);
    if (chosen)
        OnSelChanged(QString::fromStdString(*chosen));
    // Cleared after OnSelChanged, since SetStatusText ignores the path once this pointer is null.
    m_browserSelection = nullptr;
    if (!chosen)
        return IDCANCEL;
    // Only a folder of the file system is a path the caller can use.
    const QString path = QString::fromStdString(*chosen);
    if (path.isEmpty() || path.size() >= MaxPath)
        return -1;
    m_chosenPath = QDir::toNativeSeparators(path);
    // cleanPath drops a trailing slash, so /data/logs/ gives logs; a root such as / has no last
    // name and falls back to the whole path.
    m_displayName = QFileInfo(QDir::cleanPath(path)).fileName();
    if (m_displayName.isEmpty())
        m_displayName = m_chosenPath;
    return IDOK;
}
