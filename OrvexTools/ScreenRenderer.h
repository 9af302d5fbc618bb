#pragma once

#include <functional>
#include <QDir>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <vector>

class QQuickWindow;

namespace orvex {

class ToolChooserModel;

// Draws the program's screens one after another into PNG files, for a look
// at them without a display: the chooser (wide and narrow), the motion tool
// from its empty library through the demo recording's review before and
// after a tap (also at a medium and a short window size) and after tracking, its capture screen
// (without a depth camera, then on the simulated camera in stepped time: ready, recording, saved)
// and guide, the "House file ready" notice, and the object tool's library
// (empty and with the demo), the demo's review in 3D and its share sheet.
class ScreenRenderer : public QObject {
    Q_OBJECT

public:
    ScreenRenderer(QQuickWindow* window, ToolChooserModel* chooser, QDir folder,
                   QObject* parent = nullptr);

    // Starts drawing; finished() follows once every file is written or one
    // could not be.
    void start();
    QStringList writtenFiles() const { return written_; }
    QString error() const { return error_; }

signals:
    void finished(bool ok);

private:
    struct Step {
        QString name;
        std::function<void()> prepare;
        // Background work a screen waits for (a demo being written, a frame
        // being decoded, a tracking pass); none when the screen is drawn at once.
        std::function<bool()> ready;
    };
    void begin(std::size_t index);
    void poll();
    void grab();
    void fail(const QString& message);

    QObject* find(const char* objectName) const;
    QObject* review() const;
    void motionSteps();
    // The house library: empty, opened, listed, its guide and its dialogs.
    void houseSteps();
    // The house scan on the simulated camera in stepped time: start, a room
    // being scanned with its outlines, between rooms, the close question
    // and finding the position for a second room.
    void houseScanSteps();
    // The review of the demo with video: the map with an item selected, the
    // video with its marker, marking an object, the editor, the remove
    // confirmation, the share sheet and a narrow window.
    void houseReviewSteps();
    // A house file handed to the program while another tool is open, then
    // imported and opened when the house tool comes up.
    void objectSteps();
    // The object scan on the simulated camera: the setup panel, the box
    // fitted round the vase, capturing with the box locked, a narrow
    // window and the discard question.
    void objectScanSteps();
    void handedFileSteps();
    // Writes the example house file that is handed over.
    QUrl handedFile();

    QQuickWindow* window_;
    ToolChooserModel* chooser_;
    QDir folder_;
    QTemporaryDir handed_;
    std::vector<Step> steps_;
    std::size_t current_ = 0;
    QElapsedTimer waiting_;
    QStringList written_;
    QString error_;
};

} // namespace orvex
