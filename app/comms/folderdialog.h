#pragma once

#include <QDialog>
#include <QString>

// A folder chooser with the calling conventions of the program's other modal dialogs, over the
// platform prompter's folder dialog (so tests answer it). After IDOK the caller reads the chosen
// path and the display name.
class CFolderDialog : public QDialog
{
public:
    // Browse flags the callers pass; only BIF_STATUSTEXT changes what this class does.
    enum BrowseFlag : unsigned {
        BIF_RETURNONLYFSDIRS = 0x0001,
        BIF_STATUSTEXT = 0x0004,
        BIF_EDITBOX = 0x0010,
        BIF_NEWDIALOGSTYLE = 0x0040,
    };
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;
    static constexpr int MaxPath = 260;

    CFolderDialog(
        const QString &title, const QString &initialFolder, QWidget *parent, unsigned flags);
    ~CFolderDialog() override;

    void SetInitialFolder(const QString &path);
    // A null path drops the root; otherwise the path must name an existing folder.
    bool SetRootFolder(const QString &path);
    bool SetRootFolder(std::nullptr_t) { return SetRootFolder(QString()); }
    // While the browser runs: its selection and its status line.
    void SetSelection(const QString &path);
    void SetStatusText(const QString &text);

    // IDOK with a folder, IDCANCEL when the user cancelled, -1 when the choice has no path.
    int DoModal();

    QString GetFolderPath() const { return m_chosenPath; }
    QString GetDisplayName() const { return m_displayName; }
    QString RootFolder() const { return m_root; }
    QString StatusText() const { return m_statusText; }
    unsigned Flags() const { return m_flags; }

protected:
    // The browser's events.
    virtual void OnInitialized();
    virtual void OnSelChanged(const QString &path);
    // Non-zero keeps the browser open.
    virtual int OnValidateFailed(const QString &typed);
    virtual void OnBrowserObject() { }

private:
    QString m_title;
    QString m_initialFolder;
    QString m_root;
    QString m_chosenPath;
    QString m_displayName;
    QString m_statusText;
    // The browser's selection while it runs; null otherwise.
    QString *m_browserSelection = nullptr;
    unsigned m_flags = 0;
};
