/*
 * Reads the program's words once, from left to right, into a CommandLine value. Words that are not
 * options become file URLs, options fill their own fields, and the first word that cannot be used
 * ends the reading with a message in error. Fields filled before that word keep their values, so a
 * caller has to look at error before it uses the rest.
 */
#include "OrvexTools/CommandLine.h"

#include <QDir>
#include <stdexcept>

namespace orvex {

namespace {

// A relative path is joined to workingFolder and cleaned of dot segments: "../b" from
// "/home/user/work" becomes "/home/user/b". An absolute path keeps its own root. A file: URL is
// parsed strictly, so malformed text is refused rather than repaired.
QUrl fileArgument(const QString& argument, const QString& workingFolder) {
    // Desktop launchers pass URLs (%U); terminals pass paths.
    if (argument.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive))
        return QUrl(argument, QUrl::StrictMode);
    return QUrl::fromLocalFile(QDir::cleanPath(QDir(workingFolder).absoluteFilePath(argument)));
}

} // namespace

CommandLine CommandLine::parse(const QStringList& arguments, const QString& workingFolder) {
    CommandLine line;
    bool onlyFiles = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        // A lone "-" counts as a file name, and after "--" so does every word, which is how a file
        // called "--documents" can be opened.
        if (onlyFiles || !word.startsWith(QLatin1Char('-')) || word == QLatin1String("-")) {
            line.files.append(fileArgument(word, workingFolder));
            continue;
        }
        if (word == QLatin1String("--")) {
            onlyFiles = true;
        } else if (word == QLatin1String("--help") || word == QLatin1String("-h")) {
            // Reading goes on after the help flag, so a bad option later on the line still sets
            // error.
            line.help = true;
        } else if (const QString name = word.section(QLatin1Char('='), 0, 0);
                   name == QLatin1String("--documents") || name == QLatin1String("--screenshot")) {
            // Both "--documents DIR" and "--documents=DIR".
            QString value;
            // The value starts after the first '=' and may hold more of them: "--documents=/a=b"
            // gives "/a=b". Without '=', the next word is consumed whatever it looks like, even
            // another option.
            if (word.contains(QLatin1Char('=')))
                value = word.section(QLatin1Char('='), 1);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            // A missing last word and "--documents=" both arrive here empty. Left alone, an empty
            // value would resolve to the working folder itself.
            if (value.isEmpty()) {
                line.error = name + QStringLiteral(" needs a folder");
                return line;
            }
            const QString folder = QDir::cleanPath(QDir(workingFolder).absoluteFilePath(value));
            (name == QLatin1String("--documents") ? line.documentsFolder : line.screenshotFolder) =
                folder;
        } else if (name == QLatin1String("--camera")) {
            QString value;
            if (word.contains(QLatin1Char('=')))
                value = word.section(QLatin1Char('='), 1);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            // Text that names no camera, the empty value included, comes back as
            // std::invalid_argument and becomes the error message.
            try {
                platform::depth::CameraChoice choice =
                    platform::depth::CameraChoice::parse(value.toStdString());
                const auto absolute = [&](const std::filesystem::path& path) {
                    return std::filesystem::path(
                        QDir::cleanPath(
                            QDir(workingFolder)
                                .absoluteFilePath(QString::fromStdString(path.string())))
                            .toStdString());
                };
                if (choice.scene)
                    choice.scene = absolute(*choice.scene);
                if (choice.isReplay())
                    choice.capture = absolute(choice.capture);
                // Assigned last, so a throw above leaves camera as it was; a repeated option
                // replaces the earlier choice.
                line.camera = std::move(choice);
            } catch (const std::invalid_argument& failure) {
                line.error = QStringLiteral("--camera: ") + QString::fromUtf8(failure.what());
                return line;
            }
        } else {
            line.error = QStringLiteral("Unknown option: ") + word;
            return line;
        }
    }
    return line;
}

QString CommandLine::usage() {
    return QStringLiteral(
        "usage: OrvexTools [--documents DIR] [--camera CAMERA] [FILE.nestorvale ...]\n"
        "       OrvexTools [--documents DIR] --screenshot DIR\n"
        "\n"
        "Opens the tool chooser. House files given as paths or file:// URLs open in\n"
        "the house tool; other files are ignored. When Orvex Tools already runs for\n"
        "the same documents folder, the files are handed to it and this launch ends.\n"
        "\n"
        "  --documents DIR   the documents folder (default ~/Documents/Orvex Tools,\n"
        "                    or ORVEX_DOCUMENTS)\n"
        "  --camera CAMERA   the depth camera the tools capture with: \"simulated\"\n"
        "                    films the tool's built-in scene, \"simulated:SCENE.json\"\n"
        "                    a scene file, \"replay:CAPTURE\" plays a recording, an\n"
        "                    .r3d file or a capture folder as the camera (default:\n"
        "                    simulated)\n"
        "  --screenshot DIR  draws the screens without a display into DIR/*.png and\n"
        "                    ends\n"
        "  --help            shows this text\n");
}

} // namespace orvex
