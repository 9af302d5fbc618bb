#pragma once

#include "OrvexTools/OrvexTool.h"
#include "OrvexTools/OrvexToolListModel.h"

#include <optional>
#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

namespace orvex {

// The start screen's state: which tool covers the window, and the house file
// that is on its way to the house tool. The routing of incoming house files
// lives here so that it can be checked without a window.
class ToolChooserModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The raw value of the tool that covers the window; empty while the
    // chooser is visible.
    Q_PROPERTY(QString selectedTool READ selectedToolRawValue NOTIFY selectedToolChanged)
    // Shared both ways with the house tool, which clears it once it has taken
    // the file; empty when no file is waiting.
    Q_PROPERTY(QUrl incomingHouseURL READ incomingHouseURL WRITE setIncomingHouseURL NOTIFY
                   incomingHouseURLChanged)
    Q_PROPERTY(QUrl queuedHouseURL READ queuedHouseURL NOTIFY queuedHouseURLChanged)
    Q_PROPERTY(bool showQueuedNotice READ showQueuedNotice NOTIFY showQueuedNoticeChanged)
    Q_PROPERTY(orvex::OrvexToolListModel* tools READ tools CONSTANT)
    Q_PROPERTY(QColor amber READ amber CONSTANT)
    Q_PROPERTY(QColor mint READ mint CONSTANT)

public:
    explicit ToolChooserModel(QObject* parent = nullptr);

    std::optional<OrvexTool> selectedTool() const { return selectedTool_; }
    QString selectedToolRawValue() const;
    QUrl incomingHouseURL() const { return incomingHouseURL_; }
    void setIncomingHouseURL(const QUrl& url);
    QUrl queuedHouseURL() const { return queuedHouseURL_; }
    bool showQueuedNotice() const { return showQueuedNotice_; }
    OrvexToolListModel* tools() { return &tools_; }

    // Accent of the house tool (the house screens use the same value).
    static QColor amber() { return QColor::fromRgbF(1.0f, 0.7f, 0.27f, 1.0f); }
    // Accent of the chooser: background glow, card outlines, arrow badge.
    static QColor mint() { return QColor::fromRgbF(0.3f, 0.96f, 0.78f, 1.0f); }

    // A card was chosen. Unknown raw values change nothing.
    Q_INVOKABLE void choose(const QString& rawValue);
    void choose(OrvexTool tool);

    // The system asks the program to open a file. Only house files are taken;
    // returns whether the URL was one.
    Q_INVOKABLE bool openURL(const QUrl& url);

    // The open tool's way back to the chooser. A house file that arrived
    // while it was open is opened in the house tool right after.
    Q_INVOKABLE void closeTool();

    // The "House file ready" notice was closed; the queued file stays queued.
    Q_INVOKABLE void dismissQueuedNotice();

    // A local file whose name ends in ".nestorvale", in any letter case.
    static bool isHouseFileURL(const QUrl& url);

signals:
    void selectedToolChanged();
    void incomingHouseURLChanged();
    void queuedHouseURLChanged();
    void showQueuedNoticeChanged();

private:
    void setSelectedTool(std::optional<OrvexTool> tool);
    void setQueuedHouseURL(const QUrl& url);
    void setShowQueuedNotice(bool show);
    void toolDismissed();

    OrvexToolListModel tools_;
    std::optional<OrvexTool> selectedTool_;
    QUrl incomingHouseURL_;
    QUrl queuedHouseURL_;
    bool showQueuedNotice_ = false;
};

} // namespace orvex
