#pragma once

#include "VantrelKit/Models/DisplayUnit.h"
#include "VantrelKit/Models/HouseDocument.h"
#include "VantrelKit/Models/HouseItem.h"
#include "VantrelKit/ReviewModel/qt/HouseInventoryModel.h"
#include "VantrelKit/ReviewModel/qt/HouseReviewModel.h"
#include "VantrelKit/ScanView/qt/HouseScanModel.h"

#include <optional>
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVariantList>

namespace vantrel {

// What the house review screen shows of its HouseReviewModel, formatted
// for QML, and the screen's own state: which panel shows, the editor, the
// remove confirmation and the room being renamed. The screen binds to these
// values and calls the operations; the formatting and the rules live here,
// where tests reach them.
//
// `rooms` entries are maps with id, name and objects (the count);
// `dimensionRows` entries maps with label and value.
class HouseReviewPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(vantrel::HouseReviewModel* model READ model WRITE setModel NOTIFY modelChanged)

    // The house as a whole.
    Q_PROPERTY(QString houseName READ houseName NOTIFY houseInfoChanged)
    Q_PROPERTY(QString houseNotes READ houseNotes NOTIFY houseInfoChanged)
    Q_PROPERTY(QString countsText READ countsText NOTIFY houseInfoChanged)
    Q_PROPERTY(QString videoText READ videoText NOTIFY houseInfoChanged)
    Q_PROPERTY(bool isDemo READ isDemo NOTIFY houseInfoChanged)
    Q_PROPERTY(bool hasVideo READ hasVideo NOTIFY houseInfoChanged)
    Q_PROPERTY(bool hasMesh READ hasMesh NOTIFY houseInfoChanged)
    Q_PROPERTY(bool hasPositioningMap READ hasPositioningMap NOTIFY houseInfoChanged)
    Q_PROPERTY(QVariantList rooms READ rooms NOTIFY houseInfoChanged)
    Q_PROPERTY(QStringList captureNotes READ captureNotes NOTIFY houseInfoChanged)
    Q_PROPERTY(int frameCount READ frameCount NOTIFY houseInfoChanged)

    // Pickers: "Whole house" and the rooms; the map modes; the units.
    Q_PROPERTY(QStringList roomTitles READ roomTitles NOTIFY houseInfoChanged)
    Q_PROPERTY(int roomIndex READ roomIndex WRITE setRoomIndex NOTIFY roomIndexChanged)
    Q_PROPERTY(QStringList modeTitles READ modeTitles CONSTANT)
    Q_PROPERTY(int modeIndex READ modeIndex WRITE setModeIndex NOTIFY modeIndexChanged)
    Q_PROPERTY(QStringList unitTitles READ unitTitles CONSTANT)
    Q_PROPERTY(int unitIndex READ unitIndex WRITE setUnitIndex NOTIFY unitIndexChanged)

    // "Map" or "Video": the panel in view.
    Q_PROPERTY(QString view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(QString panningTitle READ panningTitle NOTIFY mapChanged)
    Q_PROPERTY(QString mapHint READ mapHint NOTIFY mapChanged)

    // The inspector of the selected item.
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedName READ selectedName NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedCategory READ selectedCategory NOTIFY selectionChanged)
    Q_PROPERTY(bool selectedIsObject READ selectedIsObject NOTIFY selectionChanged)
    Q_PROPERTY(QVariantList dimensionRows READ dimensionRows NOTIFY selectionChanged)
    // Empty when the item belongs to no room.
    Q_PROPERTY(QString selectedRoomName READ selectedRoomName NOTIFY selectionChanged)
    Q_PROPERTY(QString originText READ originText NOTIFY selectionChanged)

    Q_PROPERTY(vantrel::HouseInventoryModel* inventory READ inventory CONSTANT)

    // The scan screen over the review: the house it continues and the room
    // it records again (empty: rooms are added).
    Q_PROPERTY(bool scanning READ scanning NOTIFY scanningChanged)
    Q_PROPERTY(QString scanHouseID READ scanHouseID NOTIFY scanningChanged)
    Q_PROPERTY(QString scanRoomID READ scanRoomID NOTIFY scanningChanged)

    // The corners marked so far, one line each, in the chosen unit.
    Q_PROPERTY(QStringList pointTexts READ pointTexts NOTIFY pointsChanged)
    // The finished export's file as a URL for the share sheet (empty: none).
    Q_PROPERTY(QUrl shareURL READ shareURL NOTIFY shareChanged)

    // The reference video.
    Q_PROPERTY(QString timeText READ timeText NOTIFY videoChanged)
    Q_PROPERTY(bool trackingNormal READ trackingNormal NOTIFY videoChanged)
    // The lines under the picture, in order.
    Q_PROPERTY(QStringList videoNotes READ videoNotes NOTIFY videoChanged)
    // Whether the picture on screen is the requested frame.
    Q_PROPERTY(bool pictureCurrent READ pictureCurrent NOTIFY videoChanged)
    Q_PROPERTY(bool hasMarker READ hasMarker NOTIFY videoChanged)
    // Normalised (0…1) point of the picture; (0, 0) without a marker.
    Q_PROPERTY(QPointF marker READ marker NOTIFY videoChanged)
    Q_PROPERTY(QString playTitle READ playTitle NOTIFY playingChanged)
    Q_PROPERTY(QString playSymbol READ playSymbol NOTIFY playingChanged)

    // The editor sheet (an item's or the house's name and notes).
    Q_PROPERTY(bool editing READ editing NOTIFY editChanged)
    Q_PROPERTY(QString editTitle READ editTitle NOTIFY editChanged)
    Q_PROPERTY(QString editNameLabel READ editNameLabel NOTIFY editChanged)
    Q_PROPERTY(QString editName READ editName NOTIFY editChanged)
    Q_PROPERTY(QString editNotes READ editNotes NOTIFY editChanged)

    // The object awaiting remove confirmation (empty: none).
    Q_PROPERTY(QString removingID READ removingID NOTIFY removingChanged)
    Q_PROPERTY(QString removeTitle READ removeTitle NOTIFY removingChanged)

    // The room being renamed (empty: none) and its name as the field starts.
    Q_PROPERTY(QString renamingRoomID READ renamingRoomID NOTIFY renamingChanged)
    Q_PROPERTY(QString roomName READ roomName NOTIFY renamingChanged)

public:
    explicit HouseReviewPresenter(QObject* parent = nullptr);

    HouseReviewModel* model() const { return model_; }
    void setModel(HouseReviewModel* model);

    QString houseName() const;
    QString houseNotes() const;
    QString countsText() const;
    QString videoText() const;
    bool isDemo() const;
    bool hasVideo() const;
    bool hasMesh() const;
    bool hasPositioningMap() const;
    QVariantList rooms() const;
    QStringList captureNotes() const;
    int frameCount() const;

    QStringList roomTitles() const;
    int roomIndex() const;
    void setRoomIndex(int index);
    static QStringList modeTitles();
    int modeIndex() const;
    void setModeIndex(int index);
    static QStringList unitTitles();
    int unitIndex() const;
    void setUnitIndex(int index);

    QString view() const { return view_; }
    void setView(const QString& view);
    QString panningTitle() const;
    QString mapHint() const;

    bool hasSelection() const { return selected().has_value(); }
    QString selectedName() const;
    QString selectedCategory() const;
    bool selectedIsObject() const;
    QVariantList dimensionRows() const;
    QString selectedRoomName() const;
    QString originText() const;

    HouseInventoryModel* inventory() { return &inventory_; }
    QStringList pointTexts() const;
    QUrl shareURL() const;

    QString timeText() const;
    bool trackingNormal() const;
    QStringList videoNotes() const;
    bool pictureCurrent() const;
    bool hasMarker() const { return markerPoint().has_value(); }
    QPointF marker() const { return markerPoint().value_or(QPointF()); }
    QString playTitle() const;
    QString playSymbol() const;

    bool editing() const { return editing_; }
    QString editTitle() const;
    QString editNameLabel() const;
    QString editName() const { return editName_; }
    QString editNotes() const { return editNotes_; }

    QString removingID() const { return removingID_; }
    QString removeTitle() const;

    QString renamingRoomID() const { return renamingRoomID_; }
    QString roomName() const { return roomName_; }

    // The title of a map mode as the mode choice shows it.
    static QString modeTitle(MapMode mode);
    // The title of a display unit as the unit picker shows it.
    static QString unitTitle(DisplayUnit unit);
    // "Width" and then "Height" and "Depth" for objects, "Span" and
    // "Thickness" for walls, doors, windows, openings and floors.
    static QStringList dimensionLabels(ItemKind kind);
    // Where an item's box came from, with its confidence.
    static QString originText(const HouseItem& item);
    // The three sides joined by " × " in `unit`.
    static QString dimensionsText(const HouseItem& item, DisplayUnit unit);

    Q_INVOKABLE void editItem(const QString& itemID);
    Q_INVOKABLE void editHouse();
    Q_INVOKABLE void saveEdit(const QString& name, const QString& notes);
    Q_INVOKABLE void cancelEdit();

    Q_INVOKABLE void requestRemove(const QString& itemID);
    Q_INVOKABLE void confirmRemove();
    Q_INVOKABLE void cancelRemove();

    Q_INVOKABLE void requestRoomRename(const QString& roomID);
    Q_INVOKABLE void saveRoomName(const QString& name);
    Q_INVOKABLE void cancelRoomRename();

    // An export by the kind's name ("house", "model", "mesh", "inventory",
    // "video") of the whole house (no room id) or of one room.
    Q_INVOKABLE void exportFile(const QString& kind, const QString& roomID);

    // Adding a room (no id) or recording one again: once every change is
    // saved, the scan screen opens on this house.
    Q_INVOKABLE void scan(const QString& roomID);
    // The scan saved the house: the review shows it as saved.
    Q_INVOKABLE void scanSaved(vantrel::HouseScanModel* scan);
    // The scan screen has closed (after saving or without).
    Q_INVOKABLE void closeScan();
    bool scanning() const { return scanning_; }
    QString scanHouseID() const { return scanning_ ? scanHouseID_ : QString(); }
    QString scanRoomID() const { return scanning_ ? scanRoomID_ : QString(); }

signals:
    void modelChanged();
    void houseInfoChanged();
    void roomIndexChanged();
    void modeIndexChanged();
    void unitIndexChanged();
    void viewChanged();
    void mapChanged();
    void selectionChanged();
    void videoChanged();
    void playingChanged();
    void pointsChanged();
    void shareChanged();
    void editChanged();
    void removingChanged();
    void renamingChanged();
    void scanningChanged();

private:
    const HouseDocument* house() const;
    std::optional<HouseItem> selected() const;
    std::optional<HouseItem> item(const QString& itemID) const;
    std::optional<QPointF> markerPoint() const;
    void updateInventory();

    QPointer<HouseReviewModel> model_;
    HouseInventoryModel inventory_;
    QString view_ = QStringLiteral("Map");
    bool editing_ = false;
    QString editedItemID_; // empty while the house is edited
    QString editName_;
    QString editNotes_;
    QString removingID_;
    QString removingName_;
    QString renamingRoomID_;
    QString roomName_;
    bool scanning_ = false;
    QString scanHouseID_;
    QString scanRoomID_;
};

} // namespace vantrel
