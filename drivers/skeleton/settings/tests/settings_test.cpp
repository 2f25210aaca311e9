// The skeleton's identity and its two settings blobs: what GetDefaultProperties
// fills, the layout of each blob, and a blob that does not read.
#include <gtest/gtest.h>

#include "drivers/skeleton/settings/skeletongl.h"
#include "platform/testing/variant_read_error.h"

using namespace tolver;

namespace {

TEST(SkeletonSettings, DefaultPropertiesNameTheDriverOnly) {
    TCashSkeletonDriverProperties p;
    p.FilePath = "/opt/tolver/Skeleton.csh";
    p.Priority = 5;
    GetSkeletonDefaultProperties(p);
    EXPECT_EQ(p.CashType, cashtype::kSkeleton);
    EXPECT_EQ(p.AutoObjectName, "Skeleton.CashDriverAuto");
    EXPECT_EQ(p.FilePath, "/opt/tolver/Skeleton.csh");
    EXPECT_EQ(p.Priority, 5);
}

// The basic blob is the contract's base form, then the own fields; the advanced blob
// the own fields alone. A field that a blob lacks keeps its value.
TEST(SkeletonSettings, BlobsAndTheirLayout) {
    TCashSkeletonDriverProperties p;
    EXPECT_EQ(p.GetAsVariant(), VarArray({VarArray({0, "", ""}), 3}));
    const Variant blob = VarArray({VarArray({100, "Skeleton.CashDriverAuto", "/opt/Skeleton.csh"}), 6});
    p.SetFromVariant(blob);
    EXPECT_EQ(p.AutoObjectName, "Skeleton.CashDriverAuto");
    EXPECT_EQ(p.Priority, 6);
    EXPECT_EQ(p.GetAsVariant(), blob);
    p.SetFromVariant(VarArray({VarArray({100, "Other.Auto"})}));
    EXPECT_EQ(p.AutoObjectName, "Other.Auto");
    EXPECT_EQ(p.Priority, 6);
    testutil::ExpectReadError(p, Variant("not a blob"));

    TCashSkeletonDriverAdvProperties adv;
    EXPECT_EQ(adv.GetAsVariant(), VarArray({false}));
    adv.SetFromVariant(VarArray({true}));
    EXPECT_TRUE(adv.OpenMoneyBox);
    TCashSkeletonDriverAdvProperties copy;
    copy.Assign(adv);
    EXPECT_EQ(copy.GetAsVariant(), VarArray({true}));
}

}  // namespace
