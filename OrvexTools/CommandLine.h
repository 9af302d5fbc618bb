#pragma once

#include "platform/depth_session/CameraChoice.h"

#include <optional>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace orvex {

// The program's own command line, after Qt has taken its options.
struct CommandLine {
    QString documentsFolder;  // --documents DIR; empty: the default
    QString screenshotFolder; // --screenshot DIR; empty: run normally
    // --camera simulated[:SCENE.json], the scene's path made absolute; none:
    // the default camera
    std::optional<platform::depth::CameraChoice> camera;
    QList<QUrl> files; // files to open, as absolute URLs, in the given order
    bool help = false;
    QString error; // set when the line cannot be used; the program prints it with the usage

    // `arguments` excludes the program name. Relative paths are resolved
    // against `workingFolder`, so that the URLs can be handed to another
    // process.
    static CommandLine parse(const QStringList& arguments, const QString& workingFolder);
    static QString usage();
};

} // namespace orvex
