// "Load from Pool": the dialog's controls make the pool's filter.
#include "gui/pool/loadfrompooldialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace sievegate {
namespace {

// The lookup goes by type and object name, through nested children too. ASSERT_NE can't be used in
// a function that returns a value, so a missing widget is reported by name and null still goes
// back to the caller.
template <class Widget> Widget* child(QWidget* parent, const char* name) {
    auto* widget = parent->findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

TEST(LoadFromPoolDialogTest, TheControlsMakeThePoolsFilter) {
    LoadFromPoolDialog dialog(QStringLiteral("/data/pool.db"));
    auto initial = dialog.filter();
    ASSERT_TRUE(initial);
    EXPECT_TRUE(initial->rows.workingOnly) << "working proxies unless asked for more";
    EXPECT_FALSE(initial->minUptime);
    EXPECT_FALSE(initial->seenWithin);

    child<QCheckBox>(&dialog, "workingOnlyBox")->setChecked(false);
    child<QSpinBox>(&dialog, "minUptimeEdit")->setValue(90);
    auto* within = child<QComboBox>(&dialog, "workedWithinBox");
    // findText gives -1 for a caption that isn't in the box, which would leave nothing selected.
    within->setCurrentIndex(within->findText(QStringLiteral("The last hour")));
    child<QLineEdit>(&dialog, "countriesEdit")->setText(QStringLiteral(" de, fr "));
    child<QSpinBox>(&dialog, "maxLatencyEdit")->setValue(800);
    const auto filter = dialog.filter();
    ASSERT_TRUE(filter);
    EXPECT_FALSE(filter->rows.workingOnly);
    // The edit holds percent and the filter a fraction: 90 becomes 0.9. An unset value turns into
    // -1 and fails the comparison.
    EXPECT_DOUBLE_EQ(filter->minUptime.value_or(-1), 0.9);
    EXPECT_EQ(filter->seenWithin, 3600);
    EXPECT_EQ(filter->rows.countries, (std::vector<std::string>{"DE", "FR"}));
    // Milliseconds in the edit, microseconds in the filter: 800 * 1000.
    EXPECT_EQ(filter->rows.maxLatencyMicroseconds, 800000);

    // One entry that is not a country code leaves the dialog without a filter at all.
    child<QLineEdit>(&dialog, "countriesEdit")->setText(QStringLiteral("Germany"));
    EXPECT_FALSE(dialog.filter());
}

} // namespace
} // namespace sievegate
