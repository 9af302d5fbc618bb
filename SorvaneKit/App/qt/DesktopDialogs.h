#pragma once

#include <optional>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace sorvane {

// Which dialogs the desktop draws itself. A platform theme (GNOME, KDE…)
// brings its own folder dialog, which people know and which keeps their
// bookmarks; without one, Qt's stand-in cannot be driven by keyboard alone,
// so the screens use our own picker instead.
class DesktopDialogs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool nativeFolderDialog READ nativeFolderDialog NOTIFY nativeFolderDialogChanged)

public:
    using QObject::QObject;

    // What the running platform theme answers; false without a theme.
    static bool platformHasNativeFolderDialog();

    bool nativeFolderDialog() const;

    // Lets a test take the other path than this machine's desktop would.
    Q_INVOKABLE void forceNativeFolderDialog(bool native);
    // Back to the platform's answer.
    Q_INVOKABLE void resetNativeFolderDialog();

signals:
    void nativeFolderDialogChanged();

private:
    void setForced(std::optional<bool> forced);

    std::optional<bool> forced_;
};

} // namespace sorvane
