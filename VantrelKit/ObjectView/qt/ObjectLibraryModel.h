#pragma once

#include "VantrelKit/ObjectCore/ObjectAsset.h"
#include "VantrelKit/ObjectCore/ObjectSummary.h"
#include "VantrelKit/ObjectView/qt/ObjectReviewModel.h"
#include "VantrelKit/ObjectView/qt/ObjectScanModel.h"

#include <optional>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>
#include <vector>

namespace vantrel {

class ObjectStore;

// The object library: the stored objects, the demo, and the object opened
// from it in review. Store work runs on a serial executor of its own, one
// operation after another; every result is applied here on the interface
// thread.
//
// Each entry of `objects` is a map with id (upper-case UUID text), name,
// detail (triangles, colour mode and the demo mark) and isDemo.
class ObjectLibraryModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QVariantList objects READ objects NOTIFY objectsChanged)
    Q_PROPERTY(int count READ count NOTIFY objectsChanged)
    // Whether the library has been read once (until then the screen shows
    // no empty state).
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    // From the start of an open or the demo until it ends.
    Q_PROPERTY(bool working READ working NOTIFY workingChanged)
    // Empty when there is nothing to show; the alert clears it.
    Q_PROPERTY(QString error READ error WRITE setError NOTIFY errorChanged)
    // The object shown in review, owned by the library (null: none).
    Q_PROPERTY(vantrel::ObjectReviewModel* review READ review NOTIFY selectedChanged)
    // Whether this device can build photo models (decided by the photo
    // engine; off until then). Chooses the introduction's last text and is
    // handed to every review.
    Q_PROPERTY(bool reconstructionSupported READ reconstructionSupported WRITE
                   setReconstructionSupported NOTIFY reconstructionSupportedChanged)
    Q_PROPERTY(QString deviceNote READ deviceNote NOTIFY reconstructionSupportedChanged)
    // The scan screen is shown (over the library until it closes).
    Q_PROPERTY(bool scanning READ scanning NOTIFY scanningChanged)

public:
    // On the shared store of the documents folder.
    explicit ObjectLibraryModel(QObject* parent = nullptr);
    // The store must outlive the model.
    ObjectLibraryModel(ObjectStore& store, QObject* parent);
    // Waits for running store work, whose results are then dropped.
    ~ObjectLibraryModel() override;

    QVariantList objects() const;
    int count() const { return static_cast<int>(objects_.size()); }
    bool loaded() const { return loaded_; }
    bool working() const { return running_ > 0; }
    QString error() const { return error_; }
    void setError(const QString& error);
    ObjectReviewModel* review() const { return review_; }
    bool reconstructionSupported() const { return reconstructionSupported_; }
    void setReconstructionSupported(bool supported);
    QString deviceNote() const;
    // The engine sessions of the reviews opened from now on; empty: the
    // photo engine's. For screens that need a reconstruction to stand
    // still (screen tests, pictures of the screens).
    void setReconstructionSessions(ObjectReconstruction::SessionFactory sessions) {
        sessions_ = std::move(sessions);
    }
    bool scanning() const { return scanning_; }
    // The object the scan just saved, opened once the scan screen closes.
    const std::optional<ObjectAsset>& pending() const { return pending_; }

    // A row's second line: triangles, colour mode and the demo mark.
    static QString detailText(const ObjectSummary& summary);

    // Reads the library again (also on the screen's appearance).
    Q_INVOKABLE void reload();
    Q_INVOKABLE void open(const QString& id);
    // Saves a new demo object (without photos) and opens it.
    Q_INVOKABLE void demo();
    // The review has been closed: the library is read again.
    Q_INVOKABLE void closeReview();
    // Shows the scan screen.
    Q_INVOKABLE void scan();
    // The scan saved its object: kept until the scan screen has closed.
    Q_INVOKABLE void scanSaved(vantrel::ObjectScanModel* scan);
    // The scan screen has closed: the library is read again and the object
    // the scan saved, if any, opens in review.
    Q_INVOKABLE void closeScan();

    struct Outcome {
        std::optional<ObjectAsset> asset;
        std::optional<std::vector<ObjectSummary>> objects;
        QString error;
    };

signals:
    void objectsChanged();
    void loadedChanged();
    void workingChanged();
    void errorChanged();
    void selectedChanged();
    void reconstructionSupportedChanged();
    void scanningChanged();

private:
    void beginWork();
    void endWork();
    void applyObjects(std::vector<ObjectSummary> listed);
    void setSelected(std::optional<ObjectAsset> asset);
    void finishOpening(Outcome outcome);
    template <typename Job, typename Done> void run(Job job, Done done);

    ObjectStore* store_;
    std::vector<ObjectSummary> objects_;
    bool loaded_ = false;
    int running_ = 0;
    QString error_;
    ObjectReviewModel* review_ = nullptr;
    bool reconstructionSupported_ = false;
    ObjectReconstruction::SessionFactory sessions_;
    bool scanning_ = false;
    std::optional<ObjectAsset> pending_;
    QThreadPool executor_;
};

} // namespace vantrel
