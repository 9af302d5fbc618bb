/*
 * Turns the state of a HouseReviewModel into text, lists and picker indexes for a view, and hands
 * the view's choices back to that model. A choice goes to the model first; the model's change
 * signal then comes back through the connections made in setModel(), which emit the matching
 * signals here so that the view reads the values again. The inventory works the other way:
 * updateInventory() pushes finished rows into it. The map or video switch, the editor, the remove
 * question, the room rename and the scan keep their state here, and edits, removals and renames
 * reach the model only on save or confirm.
 */
#include "VantrelKit/ReviewModel/qt/HouseReviewPresenter.h"

#include "VantrelKit/Models/GeometryMath.h"

#include <algorithm>
#include <cmath>
#include <QVariantMap>

namespace vantrel {

namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

QString idText(const platform::Uuid& id) {
    return QString::fromStdString(id.text());
}

QString lengthText(DisplayUnit unit, float metres) {
    return QString::fromStdString(length(unit, static_cast<double>(metres)));
}

// Two decimals in every case, so 3.5 becomes "3.50".
QString secondsText(double seconds) {
    return QString::number(seconds, 'f', 2);
}

} // namespace

HouseReviewPresenter::HouseReviewPresenter(QObject* parent) : QObject(parent) {}

// Accepts null, which detaches the presenter: the house getters then give empty values and the
// inventory is cleared. Setting the same model again does nothing, which also keeps its signals
// from being connected twice.
void HouseReviewPresenter::setModel(HouseReviewModel* model) {
    if (model_ == model)
        return;
    // The null signal and null slot drop every connection from the old model to this object,
    // lambdas included, because they were connected with this as their context. Otherwise the old
    // model would go on triggering updates here.
    if (model_)
        disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    if (model_) {
        using M = HouseReviewModel;
        // A changed house can alter nearly everything derived from it: the room list shifts the
        // room index, the marker depends on the items, and the remove question looks up its
        // object's name again.
        const auto houseChanged = [this] {
            emit houseInfoChanged();
            emit roomIndexChanged();
            emit selectionChanged();
            emit videoChanged();
            emit removingChanged();
            updateInventory();
        };
        connect(model_, &M::houseChanged, this, houseChanged);
        // The video signal is needed as well because markerPoint() depends on the selected item,
        // and the inventory is rebuilt because each row carries its own selected flag.
        connect(model_, &M::selectedIDChanged, this, [this] {
            emit selectionChanged();
            emit videoChanged();
            updateInventory();
        });
        connect(model_, &M::selectedRoomIDChanged, this, [this] {
            emit roomIndexChanged();
            updateInventory();
        });
        connect(model_, &M::searchChanged, this, &HouseReviewPresenter::updateInventory);
        // Lengths leave here as finished text, so a new unit makes the points, the dimension rows
        // and the inventory rows out of date together.
        connect(model_, &M::unitChanged, this, [this] {
            emit unitIndexChanged();
            emit pointsChanged();
            emit selectionChanged();
            updateInventory();
        });
        connect(model_, &M::modeChanged, this, &HouseReviewPresenter::modeIndexChanged);
        connect(model_, &M::panningChanged, this, &HouseReviewPresenter::mapChanged);
        connect(model_, &M::playingChanged, this, &HouseReviewPresenter::playingChanged);
        connect(model_, &M::pointsChanged, this, &HouseReviewPresenter::pointsChanged);
        connect(model_, &M::shareChanged, this, &HouseReviewPresenter::shareChanged);
        // The braced list works only while these signals share one member pointer type; a signal
        // with other parameters needs its own connect call.
        for (auto signal : {&M::videoIndexChanged, &M::loadedVideoIndexChanged,
                            &M::videoMessageChanged, &M::findingVideoChanged})
            connect(model_, signal, this, &HouseReviewPresenter::videoChanged);
    }
    // Nothing has been signalled for the swap itself, so everything that depends on the model is
    // announced once, also when the new model is null.
    emit modelChanged();
    emit houseInfoChanged();
    emit roomIndexChanged();
    emit modeIndexChanged();
    emit unitIndexChanged();
    emit mapChanged();
    emit selectionChanged();
    emit videoChanged();
    emit playingChanged();
    emit pointsChanged();
    emit shareChanged();
    updateInventory();
}

// Borrowed from the model and null without one. Callers use it as their test for a model, so a
// non-null result also means that model_ is set.
const HouseDocument* HouseReviewPresenter::house() const {
    return model_ ? &model_->house() : nullptr;
}

std::optional<HouseItem> HouseReviewPresenter::selected() const {
    return model_ ? model_->selected() : std::nullopt;
}

// Text that is no valid ID gives the same empty result as an ID the house does not hold. The item
// is returned as a copy, so it stays usable after the house changes.
std::optional<HouseItem> HouseReviewPresenter::item(const QString& itemID) const {
    const HouseDocument* h = house();
    const auto id = platform::Uuid::parse(itemID.toStdString());
    if (!h || !id)
        return std::nullopt;
    const auto it = std::find_if(h->items.begin(), h->items.end(),
                                 [&](const HouseItem& candidate) { return candidate.id == *id; });
    if (it == h->items.end())
        return std::nullopt;
    return *it;
}

// MARK: - The house

QString HouseReviewPresenter::houseName() const {
    return house() ? text(house()->name) : QString();
}

QString HouseReviewPresenter::houseNotes() const {
    return house() ? text(house()->notes) : QString();
}

QString HouseReviewPresenter::countsText() const {
    if (!house())
        return {};
    return QString::number(house()->rooms.size()) + QStringLiteral(" rooms · ") +
           QString::number(house()->objects().size()) + QStringLiteral(" objects");
}

// hasVideo() is false without a house, so house() can be dereferenced after that check. A duration
// of 12.9 reads "12 s".
QString HouseReviewPresenter::videoText() const {
    if (!hasVideo())
        return QStringLiteral("House model + surface measurements");
    // Whole seconds: the fraction is dropped, not rounded.
    const auto seconds = static_cast<long long>(std::floor(house()->videoDuration()));
    return QStringLiteral("House model + ") + QString::number(seconds) +
           QStringLiteral(" s reference video");
}

bool HouseReviewPresenter::isDemo() const {
    return house() && house()->isDemo;
}

bool HouseReviewPresenter::hasVideo() const {
    return house() && !house()->videoFrames.empty();
}

bool HouseReviewPresenter::hasMesh() const {
    return house() && !house()->mesh.empty();
}

bool HouseReviewPresenter::hasPositioningMap() const {
    return house() && house()->worldMap.has_value();
}

QVariantList HouseReviewPresenter::rooms() const {
    QVariantList list;
    if (!house())
        return list;
    // Fetched once before the loop rather than once per room. An object without a room, or with an
    // unknown one, is counted under no room, so the room counts can add up to less than the total
    // in countsText().
    const auto objects = house()->objects();
    for (const RoomRecord& room : house()->rooms) {
        const auto count = std::count_if(objects.begin(), objects.end(),
                                         [&](const HouseItem& o) { return o.roomID == room.id; });
        QVariantMap entry;
        entry.insert(QStringLiteral("id"), idText(room.id));
        entry.insert(QStringLiteral("name"), text(room.name));
        entry.insert(QStringLiteral("objects"), static_cast<int>(count));
        list.append(entry);
    }
    return list;
}

QStringList HouseReviewPresenter::captureNotes() const {
    QStringList notes;
    if (house())
        for (const std::string& note : house()->captureNotes)
            notes.append(text(note));
    return notes;
}

int HouseReviewPresenter::frameCount() const {
    return house() ? static_cast<int>(house()->videoFrames.size()) : 0;
}

// MARK: - Pickers

QStringList HouseReviewPresenter::roomTitles() const {
    // The extra first entry moves every room up by one: index 0 is the whole house and index 1 is
    // rooms[0]. roomIndex() and setRoomIndex() rely on this offset.
    QStringList titles{QStringLiteral("Whole house")};
    if (house())
        for (const RoomRecord& room : house()->rooms)
            titles.append(text(room.name));
    return titles;
}

// The second room sits at offset 1 and so gives 2. No selection, or a selected ID that is not
// among the rooms, gives 0 for the whole house.
int HouseReviewPresenter::roomIndex() const {
    if (!model_ || !model_->selectedRoomID())
        return 0;
    const auto& rooms = model_->house().rooms;
    const auto it = std::find_if(rooms.begin(), rooms.end(), [&](const RoomRecord& room) {
        return room.id == *model_->selectedRoomID();
    });
    return it == rooms.end() ? 0 : static_cast<int>(it - rooms.begin()) + 1;
}

void HouseReviewPresenter::setRoomIndex(int index) {
    if (!model_)
        return;
    const auto& rooms = model_->house().rooms;
    // With three rooms, 3 selects rooms[2], while 0, -1 and 4 clear the selection. The test for
    // zero and below comes first because a negative index would turn into a huge number in the
    // cast.
    if (index <= 0 || static_cast<std::size_t>(index) > rooms.size())
        model_->setSelectedRoomID(std::nullopt);
    else
        model_->setSelectedRoomID(rooms[static_cast<std::size_t>(index) - 1].id);
}

QString HouseReviewPresenter::modeTitle(MapMode mode) {
    return QString::fromUtf8(scene::rawValue(review::sceneMode(mode)));
}

// The order must follow the numeric values of MapMode, since modeIndex() and setModeIndex() cast
// between the enum and the position in this list.
QStringList HouseReviewPresenter::modeTitles() {
    return {modeTitle(MapMode::model), modeTitle(MapMode::mesh), modeTitle(MapMode::plan)};
}

int HouseReviewPresenter::modeIndex() const {
    return model_ ? static_cast<int>(model_->mode()) : 0;
}

void HouseReviewPresenter::setModeIndex(int index) {
    // plan serves as the upper bound, so a mode with a higher value would be ignored here until
    // this check is changed. Out-of-range indexes leave the mode as it is.
    if (model_ && index >= 0 && index <= static_cast<int>(MapMode::plan))
        model_->setMode(static_cast<MapMode>(index));
}

QString HouseReviewPresenter::unitTitle(DisplayUnit unit) {
    switch (unit) {
    case DisplayUnit::metres:
        return QStringLiteral("Metres");
    case DisplayUnit::centimetres:
        return QStringLiteral("Centimetres");
    case DisplayUnit::feet:
        return QStringLiteral("Feet");
    }
    // Reached only by a value outside the listed units. Leaving out a default case lets compilers
    // warn when a new unit has no title.
    return {};
}

QStringList HouseReviewPresenter::unitTitles() {
    QStringList titles;
    for (DisplayUnit unit : allDisplayUnits)
        titles.append(unitTitle(unit));
    return titles;
}

// The index is a position in allDisplayUnits, the same list that unitTitles() walks and
// setUnitIndex() reads, so reordering that list keeps all three in step.
int HouseReviewPresenter::unitIndex() const {
    if (!model_)
        return 0;
    const auto it = std::find(allDisplayUnits.begin(), allDisplayUnits.end(), model_->unit());
    return static_cast<int>(it - allDisplayUnits.begin());
}

void HouseReviewPresenter::setUnitIndex(int index) {
    if (model_ && index >= 0 && static_cast<std::size_t>(index) < allDisplayUnits.size())
        model_->setUnit(allDisplayUnits[static_cast<std::size_t>(index)]);
}

// MARK: - Map panel

void HouseReviewPresenter::setView(const QString& view) {
    // Only these two exact strings are accepted; others are dropped without a signal. The choice
    // belongs to the presenter and works without a model.
    if (view_ == view || (view != QStringLiteral("Map") && view != QStringLiteral("Video")))
        return;
    view_ = view;
    emit viewChanged();
}

// Names the other way of dragging, not the current one: while panning it reads "Rotate and zoom".
// mapHint() describes the current one.
QString HouseReviewPresenter::panningTitle() const {
    return model_ && model_->panning() ? QStringLiteral("Rotate and zoom")
                                       : QStringLiteral("Move across terrain");
}

QString HouseReviewPresenter::mapHint() const {
    return model_ && model_->panning()
               ? QStringLiteral("Drag to move across the floor · tap to inspect")
               : QStringLiteral("Drag to rotate · pinch to zoom · tap to inspect");
}

// MARK: - Inspector

QString HouseReviewPresenter::selectedName() const {
    const auto item = selected();
    return item ? text(item->name) : QString();
}

QString HouseReviewPresenter::selectedCategory() const {
    const auto item = selected();
    return item ? text(item->category) : QString();
}

bool HouseReviewPresenter::selectedIsObject() const {
    const auto item = selected();
    return item && item->isObject();
}

// The labels stand in x, y, z order. For kinds other than object, y is called the span and z the
// thickness.
QStringList HouseReviewPresenter::dimensionLabels(ItemKind kind) {
    if (kind == ItemKind::object)
        return {QStringLiteral("Width"), QStringLiteral("Height"), QStringLiteral("Depth")};
    return {QStringLiteral("Width"), QStringLiteral("Span"), QStringLiteral("Thickness")};
}

QVariantList HouseReviewPresenter::dimensionRows() const {
    QVariantList rows;
    const auto item = selected();
    if (!item || !model_)
        return rows;
    const QStringList labels = dimensionLabels(item->kind);
    // Must keep the order of dimensionLabels(), because the loop pairs label and side by index.
    const float sides[] = {item->dimensions.x, item->dimensions.y, item->dimensions.z};
    for (int i = 0; i < 3; ++i) {
        QVariantMap row;
        row.insert(QStringLiteral("label"), labels[i]);
        row.insert(QStringLiteral("value"), lengthText(model_->unit(), sides[i]));
        rows.append(row);
    }
    return rows;
}

// house() needs no check in the loop, since selected() yields an item only when there is a model.
// A room ID that matches no room gives empty text.
QString HouseReviewPresenter::selectedRoomName() const {
    const auto item = selected();
    if (!item || !item->roomID)
        return {};
    for (const RoomRecord& room : house()->rooms)
        if (room.id == *item->roomID)
            return text(room.name);
    return {};
}

// Sources other than the two named ones fall through to the RoomPlan wording. A "mesh_selection"
// item with confidence "high" reads "User-marked mesh box · high confidence".
QString HouseReviewPresenter::originText(const HouseItem& item) {
    QString origin;
    if (item.source == "mesh_selection")
        origin = QStringLiteral("User-marked mesh box");
    else if (item.source == "synthetic")
        origin = QStringLiteral("Synthetic box");
    else
        origin = QStringLiteral("RoomPlan bounding box");
    return origin + QStringLiteral(" · ") + text(item.confidence) + QStringLiteral(" confidence");
}

QString HouseReviewPresenter::originText() const {
    const auto item = selected();
    return item ? originText(*item) : QString();
}

QString HouseReviewPresenter::dimensionsText(const HouseItem& item, DisplayUnit unit) {
    return lengthText(unit, item.dimensions.x) + QStringLiteral(" × ") +
           lengthText(unit, item.dimensions.y) + QStringLiteral(" × ") +
           lengthText(unit, item.dimensions.z);
}

// Rebuilds all rows from visibleObjects(). The rows hold formatted lengths and the selected flag,
// not references to items, so this has to run after changes to the house, selection, room, search
// text or unit. Without a model it sets an empty list, which removes the old rows.
void HouseReviewPresenter::updateInventory() {
    std::vector<HouseInventoryModel::Row> rows;
    if (model_) {
        for (const HouseItem& item : model_->visibleObjects())
            rows.push_back({idText(item.id), text(item.name), text(item.category),
                            dimensionsText(item, model_->unit()), model_->selectedID() == item.id});
    }
    inventory_.setRows(std::move(rows));
}

QStringList HouseReviewPresenter::pointTexts() const {
    QStringList lines;
    if (!model_)
        return lines;
    int number = 0;
    for (const Point3& p : model_->points()) {
        const DisplayUnit unit = model_->unit();
        // Numbering starts at 1 because the counter is raised before it is printed.
        lines.append(QString::number(++number) + QStringLiteral(" · ") + lengthText(unit, p.x) +
                     QStringLiteral(", ") + lengthText(unit, p.y) + QStringLiteral(", ") +
                     lengthText(unit, p.z));
    }
    return lines;
}

QUrl HouseReviewPresenter::shareURL() const {
    if (!model_ || !model_->share())
        return {};
    // fromLocalFile() adds the file scheme; a QUrl built from the bare path would have none.
    return QUrl::fromLocalFile(QString::fromStdString(model_->share()->location.string()));
}

// MARK: - Video

QString HouseReviewPresenter::timeText() const {
    // Without a current frame the position counts as 0, so with no model the text is "0.00 s /
    // 0.00 s".
    const auto frame = model_ ? model_->frame() : std::nullopt;
    const double now = frame ? frame->seconds() : 0.0;
    const double total = house() ? house()->videoDuration() : 0.0;
    return secondsText(now) + QStringLiteral(" s / ") + secondsText(total) + QStringLiteral(" s");
}

// Also false when there is no current frame, in which case videoNotes() shows the limited tracking
// note.
bool HouseReviewPresenter::trackingNormal() const {
    const auto frame = model_ ? model_->frame() : std::nullopt;
    return frame && frame->tracking == "normal";
}

// The order is fixed: the model's message, the search note, then one of the two tracking notes.
// With a video the list therefore has at least one entry; without one it is empty.
QStringList HouseReviewPresenter::videoNotes() const {
    QStringList notes;
    if (!model_ || !hasVideo())
        return notes;
    if (!model_->videoMessage().isEmpty())
        notes.append(model_->videoMessage());
    if (model_->findingVideo())
        notes.append(QStringLiteral("Looking for this object in the reference video…"));
    if (!trackingNormal())
        notes.append(QStringLiteral(
            "Limited camera tracking: tap selection is unavailable for this frame."));
    else
        notes.append(QStringLiteral("Tap the video to select the nearest mapped item. Matching "
                                    "assumes the furniture stayed still during scanning."));
    return notes;
}

// The loaded picture can differ from the chosen index. While it does, markerPoint() gives nothing,
// because a marker worked out for the chosen frame would be drawn over the picture of another.
bool HouseReviewPresenter::pictureCurrent() const {
    return model_ && hasVideo() && model_->loadedVideoIndex() == model_->videoIndex();
}

std::optional<QPointF> HouseReviewPresenter::markerPoint() const {
    // This check also covers a null model, which is why model_ is used below without a test.
    if (!pictureCurrent())
        return std::nullopt;
    const auto item = selected();
    const auto frame = model_->frame();
    if (!item || !frame)
        return std::nullopt;
    const auto point = GeometryMath::markerPoint(*item, *frame, model_->house().items);
    if (!point)
        return std::nullopt;
    return QPointF(point->u, point->v);
}

QString HouseReviewPresenter::playTitle() const {
    return model_ && model_->playing() ? QStringLiteral("Pause video")
                                       : QStringLiteral("Play video");
}

QString HouseReviewPresenter::playSymbol() const {
    return model_ && model_->playing() ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
}

// MARK: - Exports

void HouseReviewPresenter::exportFile(const QString& kind, const QString& roomID) {
    using Export = HouseReviewModel::Export;
    // Built once, on the first call. Names are compared exactly, including case, and a kind that
    // is not in the table exports nothing.
    static const std::pair<QString, Export> kinds[] = {
        {QStringLiteral("house"), Export::house}, {QStringLiteral("model"), Export::model},
        {QStringLiteral("mesh"), Export::mesh},   {QStringLiteral("inventory"), Export::inventory},
        {QStringLiteral("video"), Export::video},
    };
    if (!model_)
        return;
    for (const auto& [name, value] : kinds)
        if (name == kind)
            model_->exportFile(value, roomID);
}

// MARK: - Editor

QString HouseReviewPresenter::editTitle() const {
    // An empty editedItemID_ means that the house itself is being edited. editNameLabel() and
    // saveEdit() follow the same rule, and editing_ alone tells whether an editor is open.
    return editedItemID_.isEmpty() ? QStringLiteral("Edit house name and notes")
                                   : QStringLiteral("Object name and notes");
}

QString HouseReviewPresenter::editNameLabel() const {
    return editedItemID_.isEmpty() ? QStringLiteral("House name") : QStringLiteral("Object name");
}

// Fills the draft from a copy of the item and keeps the ID as the house writes it, not as the
// caller did. An unknown ID leaves an editor that is already open untouched.
void HouseReviewPresenter::editItem(const QString& itemID) {
    const auto edited = item(itemID);
    if (!edited)
        return;
    editedItemID_ = idText(edited->id);
    editName_ = text(edited->name);
    editNotes_ = text(edited->notes);
    editing_ = true;
    emit editChanged();
}

void HouseReviewPresenter::editHouse() {
    if (!house())
        return;
    // An ID left from an earlier item edit would make saveEdit() write the house's name and notes
    // to that item.
    editedItemID_.clear();
    editName_ = houseName();
    editNotes_ = houseNotes();
    editing_ = true;
    emit editChanged();
}

void HouseReviewPresenter::saveEdit(const QString& name, const QString& notes) {
    if (!editing_ || !model_)
        return;
    if (editedItemID_.isEmpty())
        model_->updateHouse(name, notes);
    else
        model_->updateItem(editedItemID_, name, notes);
    // Must come after the update: cancelEdit() clears editedItemID_, and with it empty an item's
    // text would go to the house.
    cancelEdit();
}

void HouseReviewPresenter::cancelEdit() {
    if (!editing_)
        return;
    // The draft name and notes stay in place; the next editItem() or editHouse() overwrites them.
    editing_ = false;
    editedItemID_.clear();
    emit editChanged();
}

// MARK: - Removing

QString HouseReviewPresenter::removeTitle() const {
    if (removingID_.isEmpty())
        return {};
    // The object may have left the house while the question was open, so the title falls back to
    // "Remove object?".
    const auto removed = item(removingID_);
    return QStringLiteral("Remove ") + (removed ? text(removed->name) : QStringLiteral("object")) +
           QStringLiteral("?");
}

void HouseReviewPresenter::requestRemove(const QString& itemID) {
    const auto removed = item(itemID);
    // Items that are not objects are refused here, so no question opens for them. Nothing is
    // removed until confirmRemove().
    if (!removed || !removed->isObject())
        return;
    removingID_ = idText(removed->id);
    emit removingChanged();
}

void HouseReviewPresenter::confirmRemove() {
    // Copied first because cancelRemove() clears the member. Closing the question before the
    // removal means that signals from the model find no pending ID.
    const QString itemID = removingID_;
    cancelRemove();
    if (model_ && !itemID.isEmpty())
        model_->removeObject(itemID);
}

void HouseReviewPresenter::cancelRemove() {
    if (removingID_.isEmpty())
        return;
    removingID_.clear();
    emit removingChanged();
}

// MARK: - Rooms

void HouseReviewPresenter::requestRoomRename(const QString& roomID) {
    if (!house())
        return;
    for (const RoomRecord& room : house()->rooms) {
        // Compared without regard to letter case, so an ID written in the other case still finds
        // its room. The house's own spelling is what gets stored.
        if (idText(room.id).compare(roomID, Qt::CaseInsensitive) != 0)
            continue;
        renamingRoomID_ = idText(room.id);
        roomName_ = text(room.name);
        emit renamingChanged();
        return;
    }
}

void HouseReviewPresenter::saveRoomName(const QString& name) {
    // Same order as in confirmRemove(): copy the ID, close the rename, then change the model. An
    // empty ID means that no rename was open, and nothing is saved.
    const QString roomID = renamingRoomID_;
    cancelRoomRename();
    if (model_ && !roomID.isEmpty())
        model_->renameRoom(roomID, name);
}

void HouseReviewPresenter::cancelRoomRename() {
    if (renamingRoomID_.isEmpty())
        return;
    renamingRoomID_.clear();
    roomName_.clear();
    emit renamingChanged();
}

void HouseReviewPresenter::scan(const QString& roomID) {
    const HouseDocument* shown = house();
    // One scan at a time, and none while the model is working. A non-null house implies a model,
    // so model_ is used here without its own check.
    if (!shown || scanning_ || model_->working())
        return;
    // The scan reads the house from the library: every edit must be there.
    model_->flush();
    scanHouseID_ = idText(shown->id);
    scanRoomID_ = roomID;
    // Set together with both IDs before the signal, so that a listener reads a complete request.
    scanning_ = true;
    emit scanningChanged();
}

// Puts the captured house into the model only if the scan has saved one. It does not end the scan
// state; closeScan() does that.
void HouseReviewPresenter::scanSaved(HouseScanModel* scan) {
    if (model_ && scan && scan->savedHouse())
        model_->replaceAfterCapture(*scan->savedHouse());
}

void HouseReviewPresenter::closeScan() {
    if (!scanning_)
        return;
    // The house and room IDs keep their last values and are overwritten by the next scan(), so
    // only scanning_ tells whether they are in use.
    scanning_ = false;
    emit scanningChanged();
}

} // namespace vantrel
