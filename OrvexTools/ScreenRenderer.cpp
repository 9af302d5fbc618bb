#include "OrvexTools/ScreenRenderer.h"

#include "OrvexTools/ToolChooserModel.h"

#include <QImage>
#include <QQuickWindow>
#include <QSaveFile>
#include <QTimer>

namespace orvex {

namespace {

// Time for bindings, image loading and layout to settle before a grab.
constexpr int settleMs = 600;
const QSize wide(1280, 860);
const QSize narrow(620, 1000);

} // namespace

ScreenRenderer::ScreenRenderer(QQuickWindow* window, ToolChooserModel* chooser, QDir folder,
                               QObject* parent)
    : QObject(parent), window_(window), chooser_(chooser), folder_(std::move(folder)) {
    const QUrl example = QUrl::fromLocalFile(
        QDir::home().filePath(QStringLiteral("Downloads/Two rooms.nestorvale")));
    steps_ = {
        {QStringLiteral("chooser"),
         [this] {
             window_->resize(wide);
         }},
        {QStringLiteral("chooser-narrow"),
         [this] {
             window_->resize(narrow);
         }},
        {QStringLiteral("motion"),
         [this] {
             window_->resize(wide);
             chooser_->choose(OrvexTool::motion);
         }},
        {QStringLiteral("house-file-ready"),
         [this, example] {
             chooser_->openURL(example);
         }},
        {QStringLiteral("house"),
         [this] {
             // Going back from the motion tool opens the queued house file.
             chooser_->dismissQueuedNotice();
             chooser_->closeTool();
         }},
        {QStringLiteral("object"),
         [this] {
             chooser_->closeTool();
             chooser_->choose(OrvexTool::object);
         }},
    };
}

void ScreenRenderer::start() {
    if (!folder_.mkpath(QStringLiteral("."))) {
        error_ = QStringLiteral("Could not create the folder %1.").arg(folder_.absolutePath());
        emit finished(false);
        return;
    }
    current_ = 0;
    if (!steps_.empty())
        steps_[0].prepare();
    QTimer::singleShot(settleMs, this, &ScreenRenderer::next);
}

void ScreenRenderer::next() {
    const Step& step = steps_[current_];
    const QImage image = window_->grabWindow();
    const QString path = folder_.filePath(step.name + QStringLiteral(".png"));
    QSaveFile file(path);
    if (image.isNull() || !file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") ||
        !file.commit()) {
        error_ = QStringLiteral("Could not write %1.").arg(path);
        emit finished(false);
        return;
    }
    written_.append(path);
    if (++current_ == steps_.size()) {
        chooser_->closeTool();
        emit finished(true);
        return;
    }
    steps_[current_].prepare();
    QTimer::singleShot(settleMs, this, &ScreenRenderer::next);
}

} // namespace orvex
