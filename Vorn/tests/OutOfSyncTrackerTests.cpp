#include "Vorn/Vault/Services/Monitor/FileSystemMonitorChangeEvent.h"
#include "Vorn/Vault/Services/Monitor/OutOfSyncTracker.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

QUrl file(const char* path) {
    return QUrl::fromLocalFile(QString::fromUtf8(path));
}

// Counts the tracker's change signals.
struct ChangeCount {
    int count = 0;
    explicit ChangeCount(OutOfSyncTracker& tracker) {
        QObject::connect(&tracker, &OutOfSyncTracker::outOfSyncItemsChanged, &tracker, [this] { ++count; });
    }
};

TEST(OutOfSyncTrackerTests, ClearingAPathWithoutItemsPublishesNothing) {
    OutOfSyncTracker tracker;
    tracker.insert(OutOfSyncItem::make(SyncState::deleted, file("/v/a.md")));
    ChangeCount changes(tracker);
    tracker.clearItems(file("/v/b.md"));
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(tracker.outOfSyncItems().size(), 1);
}

TEST(OutOfSyncTrackerTests, ItemsOfOnePathAreKeptApartAndClearedTogether) {
    OutOfSyncTracker tracker;
    const OutOfSyncItem first =
        OutOfSyncItem::make(SyncState::renamed, file("/v/a.md"), file("/v/a.md"), file("/v/b.md"));
    const OutOfSyncItem second =
        OutOfSyncItem::make(SyncState::renamed, file("/v/a.md"), file("/v/a.md"), file("/v/c.md"));
    tracker.insert(first);
    tracker.insert(second);
    ASSERT_EQ(tracker.outOfSyncItems().size(), 2);
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(tracker.outOfSyncItems().value(first.id), first);

    ChangeCount changes(tracker);
    tracker.clearItems(file("/v/a.md"));
    EXPECT_TRUE(tracker.outOfSyncItems().isEmpty());
    EXPECT_EQ(changes.count, 2); // one per removal
}

TEST(OutOfSyncTrackerTests, ClearingANewLocationLeavesTheRenamedItem) {
    OutOfSyncTracker tracker;
    tracker.insert(
        OutOfSyncItem::make(SyncState::renamed, file("/v/a.md"), file("/v/a.md"), file("/v/b.md")));
    tracker.clearItems(file("/v/b.md"));
    EXPECT_EQ(tracker.outOfSyncItems().size(), 1);
}

TEST(OutOfSyncTrackerTests, SyncStateCodesAsItsRawValuesOnly) {
    const std::pair<SyncState, const char*> table[] = {
        {SyncState::synced, "synced"},   {SyncState::modified, "modified"}, {SyncState::deleted, "deleted"},
        {SyncState::renamed, "renamed"}, {SyncState::moved, "moved"},       {SyncState::unknown, "unknown"},
    };
    for (const auto& [state, raw] : table) {
        EXPECT_EQ(rawValue(state), raw);
        EXPECT_EQ(fromRawValue<SyncState>(raw), state);
    }
    for (const char* bad : {"", "Synced", "deleted ", "outOfSync"})
        EXPECT_EQ(fromRawValue<SyncState>(bad), std::nullopt) << bad;
}

TEST(OutOfSyncTrackerTests, ChangeTypesCodeAsTheirRawValues) {
    using Type = FileChangeEvent::ChangeType;
    const std::pair<Type, const char*> table[] = {
        {Type::created, "created"}, {Type::modified, "modified"}, {Type::deleted, "deleted"},
        {Type::renamed, "renamed"}, {Type::moved, "moved"},
    };
    for (const auto& [type, raw] : table) {
        EXPECT_EQ(rawValue(type), raw);
        EXPECT_EQ(fromRawValue<Type>(raw), type);
    }
    const FileChangeEvent a = FileChangeEvent::make(Type::modified, file("/v/a.md"));
    const FileChangeEvent b = FileChangeEvent::make(Type::modified, file("/v/a.md"));
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.newPath, std::nullopt);
}

} // namespace
} // namespace vorn
