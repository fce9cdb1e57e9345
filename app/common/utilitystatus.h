#pragma once

#include <QPointer>
#include <QString>

#include <optional>

#include "app/common/statusdlg.h"

class QWidget;

// Owns at most one open status box.
class CUtilityStatus
{
public:
    CUtilityStatus() = default;
    virtual ~CUtilityStatus();
    CUtilityStatus(const CUtilityStatus &) = delete;
    CUtilityStatus &operator=(const CUtilityStatus &) = delete;

    // Opens a box over the parent; a box already open stays as it is, and none opens while the
    // calling thread's search was given up.
    void CreateBox(QWidget *parent);
    // Sets the texts of the open box (nothing without one) and grows it to fit. No title shows
    // the default title; no detail leaves the detail line. One pending message is handled after.
    void SetText(const std::optional<QString> &title, const std::optional<QString> &detail);
    // Grows the box (never shrinks it) so that both texts fit, and centres it over its parent.
    void SizeBox(const std::optional<QString> &title, const std::optional<QString> &detail);
    void DestroyBox();

    CStatusDlg *box() const { return m_box; }

private:
    // Guarded: a parent that closes first takes the box with it.
    QPointer<CStatusDlg> m_box;
};
