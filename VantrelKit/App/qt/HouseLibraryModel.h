#pragma once

#include "VantrelKit/Models/HouseDocument.h"
#include "VantrelKit/Models/HouseSummary.h"
#include "VantrelKit/ReviewModel/qt/HouseReviewModel.h"
#include "VantrelKit/ScanView/qt/HouseScanModel.h"

#include <optional>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVariantList>
#include <vector>

namespace vantrel {

class HouseRepository;

// The house library: the saved houses, the ways to get one (open a house
// file, the demo), deletion after confirmation, and the house opened from
// it. Repository work runs on a serial executor of its own, one operation
// after another; every result is applied here on the interface thread.
//
// Each entry of `houses` is a map with id (upper-case UUID text), name,
// detail (rooms, objects, video and demo marks), date (the modification
// time in the user's locale), isDemo and hasVideo.
class HouseLibraryModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QVariantList houses READ houses NOTIFY housesChanged)
    Q_PROPERTY(int count READ count NOTIFY housesChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY housesChanged)
    // Whether the library has been read once (until then the screen shows
    // no empty state).
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    // From the start of an open, import or demo until it ends.
    Q_PROPERTY(bool working READ working NOTIFY workingChanged)
    // Empty when there is nothing to show; the alert clears it.
    Q_PROPERTY(QString error READ error WRITE setError NOTIFY errorChanged)
    // The house awaiting delete confirmation (empty: none).
    Q_PROPERTY(QString deletingID READ deletingID NOTIFY deletingChanged)
    Q_PROPERTY(QString deletingName READ deletingName NOTIFY deletingChanged)
    Q_PROPERTY(bool showGuide READ showGuide WRITE setShowGuide NOTIFY showGuideChanged)
    // The house opened from the library (hasSelected false: none).
    Q_PROPERTY(bool hasSelected READ hasSelected NOTIFY selectedChanged)
    Q_PROPERTY(QString selectedID READ selectedID NOTIFY selectedChanged)
    Q_PROPERTY(QString selectedName READ selectedName NOTIFY selectedChanged)
    Q_PROPERTY(QString selectedDetail READ selectedDetail NOTIFY selectedChanged)
    // The scan screen is shown over the library.
    Q_PROPERTY(bool scanning READ scanning NOTIFY scanningChanged)
    // The review of the opened house, owned by the library (null: none).
    Q_PROPERTY(vantrel::HouseReviewModel* review READ review NOTIFY selectedChanged)
    // A house file handed over by the app shell. It is taken once the
    // library has been read for the first time, and the property is
    // emptied when it is taken, so that every file is imported once.
    // Where the picker of "Open house file" starts: the home folder.
    Q_PROPERTY(QUrl openStartFolder READ openStartFolder CONSTANT)
    Q_PROPERTY(QUrl incomingURL READ incomingURL WRITE setIncomingURL NOTIFY incomingURLChanged)

public:
    // On the shared repository of the documents folder.
    explicit HouseLibraryModel(QObject* parent = nullptr);
    // The repository must outlive the model.
    HouseLibraryModel(HouseRepository& repository, QObject* parent);
    // Waits for running repository work, whose results are then dropped.
    ~HouseLibraryModel() override;

    QVariantList houses() const;
    int count() const { return static_cast<int>(houses_.size()); }
    QString countText() const;
    bool loaded() const { return appeared_; }
    bool working() const { return running_ > 0; }
    QString error() const { return error_; }
    void setError(const QString& error);
    QString deletingID() const { return deletingID_; }
    QString deletingName() const { return deletingName_; }
    bool showGuide() const { return showGuide_; }
    void setShowGuide(bool show);
    bool hasSelected() const { return selected_.has_value(); }
    QString selectedID() const;
    QString selectedName() const;
    QString selectedDetail() const;
    HouseReviewModel* review() const { return review_; }
    bool scanning() const { return scanning_; }
    static QUrl openStartFolder();
    QUrl incomingURL() const { return incomingURL_; }
    void setIncomingURL(const QUrl& url);

    // A row's second line: rooms, objects, then the video and demo marks.
    static QString detailText(const HouseSummary& summary);
    // A row's time: abbreviated month, day, hour and minute.
    static QString dateText(const HouseSummary& summary);

    // A repository job's results, or the message of its failure.
    struct Outcome {
        std::optional<HouseDocument> house;
        std::optional<std::vector<HouseSummary>> houses;
        QString error;
    };

    // The screen's first appearance: reads the library, then takes the
    // incoming house file if one is waiting.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void reload();
    Q_INVOKABLE void open(const QString& id);
    Q_INVOKABLE void importHouse(const QUrl& url);
    Q_INVOKABLE void demo();
    // The demo with a reference video filmed by the simulated camera.
    Q_INVOKABLE void demoWithVideo();
    Q_INVOKABLE void requestDelete(const QString& id);
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();
    // Closes the opened house once its review has saved every change, and
    // reads the library again.
    Q_INVOKABLE void closeHouse();
    // Shows the scan screen for a new house (not while a house is opened or
    // another operation runs).
    Q_INVOKABLE void scan();
    // The scan has saved its house: it opens in review once the scan screen
    // has closed.
    Q_INVOKABLE void scanSaved(vantrel::HouseScanModel* scan);
    // The scan screen has closed: the library is read again and a house the
    // scan saved opens.
    Q_INVOKABLE void closeScan();

signals:
    void housesChanged();
    void loadedChanged();
    void workingChanged();
    void errorChanged();
    void deletingChanged();
    void showGuideChanged();
    void selectedChanged();
    void incomingURLChanged();
    void scanningChanged();

private:
    // Opens, imports and demos in progress (a second incoming file may be
    // queued behind the first).
    void beginWork();
    void endWork();
    void setSelected(std::optional<HouseDocument> house);
    void applyHouses(std::vector<HouseSummary> listed);
    void takeIncoming();
    // Runs `job` (which fills an Outcome or throws) on the serial executor
    // and hands its outcome to `done` on this object's thread, always
    // through the event loop.
    template <typename Job, typename Done> void run(Job job, Done done);
    // Opens the house of a finished open, import or demo, or shows why it
    // failed; the work has ended either way.
    void finishOpening(Outcome outcome);

    HouseRepository* repository_;
    std::vector<HouseSummary> houses_;
    int running_ = 0;
    QString error_;
    QString deletingID_;
    QString deletingName_;
    bool showGuide_ = false;
    std::optional<HouseDocument> selected_;
    HouseReviewModel* review_ = nullptr;
    bool scanning_ = false;
    // The house a scan saved, opened when its screen has closed.
    std::optional<HouseDocument> pending_;
    QUrl incomingURL_;
    bool appeared_ = false;
    // One thread: the repository's operations in the order they were asked.
    QThreadPool executor_;
};

} // namespace vantrel
