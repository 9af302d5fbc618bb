#pragma once

#include <functional>
#include <QDir>
#include <QObject>
#include <QStringList>
#include <vector>

class QQuickWindow;

namespace orvex {

class ToolChooserModel;

// Draws the shell's screens one after another into PNG files, for a look
// at them without a display: the chooser (wide and narrow), each tool's
// entry screen and the "House file ready" notice.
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
    };
    void next();

    QQuickWindow* window_;
    ToolChooserModel* chooser_;
    QDir folder_;
    std::vector<Step> steps_;
    std::size_t current_ = 0;
    QStringList written_;
    QString error_;
};

} // namespace orvex
