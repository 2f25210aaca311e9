// The skeleton's two settings frames offscreen: each shows its settings object and
// takes the controls back into it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>

#include "drivers/skeleton/forms/skeletonforms.h"
#include "drivers/skeleton/settings/skeletongl.h"
#include "platform/testing/gui_test_main.h"

using namespace tolver;

namespace {

// Each frame is checked both ways: a value on the settings object must show in the control, and a
// changed control must reach the object.
TEST(SkeletonFrames, ShowAndTakeBackTheSettings) {
    TCashSkeletonDriverProperties settings;
    TfrmSkeletonProperties basic;
    basic.Settings = &settings;
    settings.Priority = 5;
    basic.PropertiesToControls();
    // The combo index is expected to equal the priority number.
    EXPECT_EQ(basic.comboPriority->currentIndex(), 5);
    basic.comboPriority->setCurrentIndex(1);
    basic.ControlsToProperties();
    EXPECT_EQ(settings.Priority, 1);

    TCashSkeletonDriverAdvProperties advSettings;
    TfrmSkeletonAdvProperties advanced;
    advanced.Settings = &advSettings;
    // The flag is set opposite to its default false, so the check shows that the control really
    // took it.
    advSettings.OpenMoneyBox = true;
    advanced.PropertiesToControls();
    EXPECT_TRUE(advanced.cbOpenMoneyBox->isChecked());
    advanced.cbOpenMoneyBox->setChecked(false);
    advanced.ControlsToProperties();
    EXPECT_FALSE(advSettings.OpenMoneyBox);
}

}  // namespace

TOLVER_GUI_TEST_MAIN()
