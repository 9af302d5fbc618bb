#include "SorvaneKit/App/qt/DesktopDialogs.h"

#include <qpa/qplatformtheme.h>
#include <QtGui/private/qguiapplication_p.h>

namespace sorvane {

bool DesktopDialogs::platformHasNativeFolderDialog() {
    // Qt keeps this decision in the platform theme and offers no public way
    // to ask it; the folder dialog is one of the theme's file dialogs.
    const QPlatformTheme* theme = QGuiApplicationPrivate::platformTheme();
    return theme && theme->usePlatformNativeDialog(QPlatformTheme::FileDialog);
}

bool DesktopDialogs::nativeFolderDialog() const {
    return forced_.value_or(platformHasNativeFolderDialog());
}

void DesktopDialogs::forceNativeFolderDialog(bool native) {
    setForced(native);
}

void DesktopDialogs::resetNativeFolderDialog() {
    setForced(std::nullopt);
}

void DesktopDialogs::setForced(std::optional<bool> forced) {
    const bool before = nativeFolderDialog();
    forced_ = forced;
    if (nativeFolderDialog() != before)
        emit nativeFolderDialogChanged();
}

} // namespace sorvane
