#pragma once

#include "SorvaneKit/DepthStorage/ClipStorage.h"
#include "SorvaneKit/Models/Clip.h"
#include "SorvaneKit/ReviewModel/qt/ReviewModel.h"

#include <optional>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVariantList>
#include <vector>

namespace sorvane {

// The motion library: the saved recordings and the ways to get a new one
// (record, demo, import), deletion, and which screen covers the library.
// State changes on the interface thread only; the demo and imports are
// written in the background and reported back here.
//
// Each entry of `clips` is a map with id (upper-case UUID text), name,
// frameCount, detail (the row's second line) and isDemo.
class LibraryModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QVariantList clips READ clips NOTIFY clipsChanged)
    Q_PROPERTY(int count READ count NOTIFY clipsChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY clipsChanged)
    Q_PROPERTY(bool importWorking READ importWorking NOTIFY importWorkingChanged)
    Q_PROPERTY(bool creatingDemo READ creatingDemo NOTIFY creatingDemoChanged)
    // Empty when there is nothing to show; the alert clears it.
    Q_PROPERTY(QString error READ error WRITE setError NOTIFY errorChanged)
    Q_PROPERTY(bool capturing READ capturing WRITE setCapturing NOTIFY capturingChanged)
    // The recording waiting for delete confirmation (empty: none).
    Q_PROPERTY(QString deletingID READ deletingID NOTIFY deletingChanged)
    Q_PROPERTY(QString deletingName READ deletingName NOTIFY deletingChanged)
    Q_PROPERTY(bool showHelp READ showHelp WRITE setShowHelp NOTIFY showHelpChanged)
    // The open review screen's model; null while the library is shown.
    Q_PROPERTY(sorvane::ReviewModel* review READ review NOTIFY reviewChanged)
    // A recording just saved by the capture screen, opened once that screen
    // has closed (empty: none).
    Q_PROPERTY(QString pendingID READ pendingID NOTIFY pendingIDChanged)
    // Where the folder picker of an import starts: the user's home folder.
    Q_PROPERTY(QUrl importStartFolder READ importStartFolder CONSTANT)

public:
    explicit LibraryModel(QObject* parent = nullptr);
    LibraryModel(ClipStorage storage, QObject* parent);
    // Waits for running background work, whose results are then dropped.
    ~LibraryModel() override;

    QVariantList clips() const;
    int count() const { return static_cast<int>(clips_.size()); }
    QString countText() const;
    static QUrl importStartFolder();
    bool importWorking() const { return importWorking_; }
    bool creatingDemo() const { return creatingDemo_; }
    QString error() const { return error_; }
    void setError(const QString& error);
    bool capturing() const { return capturing_; }
    void setCapturing(bool capturing);
    QString deletingID() const { return deletingID_; }
    QString deletingName() const { return deletingName_; }
    bool showHelp() const { return showHelp_; }
    void setShowHelp(bool show);
    ReviewModel* review() const { return review_; }
    QString pendingID() const { return pendingID_; }

    // A background job's recording, or the message of its failure.
    struct Outcome {
        std::optional<Clip> clip;
        QString error;
    };

    // The second line of a recording's row: frames, duration, demo mark.
    static QString detailText(const ClipManifest& manifest);

    Q_INVOKABLE void reload();
    Q_INVOKABLE void createDemo();
    // Imports a recording folder, a capture folder or an .r3d capture file.
    Q_INVOKABLE void importFolder(const QUrl& folder);
    Q_INVOKABLE void requestDelete(const QString& id);
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();
    Q_INVOKABLE void open(const QString& id);
    Q_INVOKABLE void closeReview();
    // The capture screen saved the recording `id` and the user wants to
    // review it: close the capture screen, then open the recording.
    Q_INVOKABLE void captureSaved(const QString& id);

signals:
    void clipsChanged();
    void importWorkingChanged();
    void creatingDemoChanged();
    void errorChanged();
    void capturingChanged();
    void deletingChanged();
    void showHelpChanged();
    void reviewChanged();
    void pendingIDChanged();

private:
    const Clip* find(const QString& id) const;
    void setCreatingDemo(bool value);
    void setImportWorking(bool value);
    void setPendingID(const QString& id);
    void openPending();
    // Runs `job` (which returns a Clip or throws) on the pool and hands its
    // outcome to `done` on this object's thread, always through the event
    // loop.
    template <typename Job, typename Done> void runInBackground(Job job, Done done);
    // Lists again and opens the new recording, or shows the failure.
    void finish(const Outcome& outcome);

    ClipStorage storage_;
    std::vector<Clip> clips_;
    bool importWorking_ = false;
    bool creatingDemo_ = false;
    QString error_;
    bool capturing_ = false;
    QString deletingID_;
    QString deletingName_;
    bool showHelp_ = false;
    QPointer<ReviewModel> review_;
    QString pendingID_;
    // Demo, imports and the removal of deleted folders.
    QThreadPool pool_;
};

} // namespace sorvane
