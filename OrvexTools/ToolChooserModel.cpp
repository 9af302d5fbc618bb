#include "OrvexTools/ToolChooserModel.h"

namespace orvex {

ToolChooserModel::ToolChooserModel(QObject* parent) : QObject(parent) {}

QString ToolChooserModel::selectedToolRawValue() const {
    return selectedTool_ ? toolInfo(*selectedTool_).rawValue : QString();
}

void ToolChooserModel::setIncomingHouseURL(const QUrl& url) {
    if (incomingHouseURL_ == url)
        return;
    incomingHouseURL_ = url;
    emit incomingHouseURLChanged();
}

void ToolChooserModel::choose(const QString& rawValue) {
    if (auto tool = toolFromRawValue(rawValue))
        choose(*tool);
}

void ToolChooserModel::choose(OrvexTool tool) {
    setSelectedTool(tool);
}

bool ToolChooserModel::openURL(const QUrl& url) {
    if (!isHouseFileURL(url))
        return false;
    if (selectedTool_ == OrvexTool::motion || selectedTool_ == OrvexTool::object) {
        // Another tool is in use: keep only the latest file until it is closed.
        setQueuedHouseURL(url);
        setShowQueuedNotice(true);
        return true;
    }
    // The URL goes first, so that a house tool opened by the next line finds
    // it when it starts, and an open one sees it change.
    setIncomingHouseURL(url);
    setSelectedTool(OrvexTool::house);
    return true;
}

void ToolChooserModel::closeTool() {
    if (!selectedTool_)
        return;
    setSelectedTool(std::nullopt);
    // Tools are not animated away, so the dismissal follows at once.
    toolDismissed();
}

void ToolChooserModel::toolDismissed() {
    if (queuedHouseURL_.isEmpty())
        return;
    const QUrl url = queuedHouseURL_;
    setIncomingHouseURL(url);
    setQueuedHouseURL({});
    setSelectedTool(OrvexTool::house);
}

void ToolChooserModel::dismissQueuedNotice() {
    setShowQueuedNotice(false);
}

bool ToolChooserModel::isHouseFileURL(const QUrl& url) {
    if (!url.isValid() || !url.isLocalFile())
        return false;
    const QString name = url.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name that only starts with a dot (".nestorvale") is a hidden file
    // without an extension.
    if (dot <= 0)
        return false;
    return name.sliced(dot + 1).toLower() == QLatin1String("nestorvale");
}

void ToolChooserModel::setSelectedTool(std::optional<OrvexTool> tool) {
    if (selectedTool_ == tool)
        return;
    selectedTool_ = tool;
    emit selectedToolChanged();
}

void ToolChooserModel::setQueuedHouseURL(const QUrl& url) {
    if (queuedHouseURL_ == url)
        return;
    queuedHouseURL_ = url;
    emit queuedHouseURLChanged();
}

void ToolChooserModel::setShowQueuedNotice(bool show) {
    if (showQueuedNotice_ == show)
        return;
    showQueuedNotice_ = show;
    emit showQueuedNoticeChanged();
}

} // namespace orvex
