// The settings' Vocabulary section and the "Add to Vocabulary" window offscreen: adding and
// removing terms and replacements, refusals, and the line on terms left out.
#include "Dictation/views/VocabularyView.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/views/AddTermView.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"

namespace {

using Terms = std::vector<std::string>;

class VocabularyViewTest : public ::testing::Test {
  protected:
    VocabularyViewTest() : prefs(dir.path() / "preferences.json") {
        qtTestApp();
        registerDefaultPreferences(prefs);
    }

    std::unique_ptr<VocabularyView> make() {
        auto view = std::make_unique<VocabularyView>(VocabularyModel::create(prefs, main), leftOut);
        view->show();
        return view;
    }

    static Terms rows(const QListWidget& list) {
        Terms all;
        for (int i = 0; i < list.count(); ++i) {
            all.push_back(list.item(i)->text().toStdString());
        }
        return all;
    }

    TempDir dir;
    PreferenceStore prefs;
    ManualMainQueue main;
    Observable<std::int64_t> leftOut{0};
};

TEST_F(VocabularyViewTest, TermsAreAddedAndRemoved) {
    storeVocabulary(prefs, {"Talvex"});
    auto view = make();
    EXPECT_EQ(rows(*view->terms()), Terms{"Talvex"});
    EXPECT_FALSE(view->removeTermButton()->isEnabled()) << "nothing selected";
    EXPECT_FALSE(view->messageLabel()->isVisible());

    QTest::keyClicks(view->termInput(), "Kubernetes");
    QTest::keyClick(view->termInput(), Qt::Key_Return);
    EXPECT_EQ(rows(*view->terms()), (Terms{"Talvex", "Kubernetes"}));
    EXPECT_EQ(view->termInput()->text(), "");
    EXPECT_EQ(storedVocabulary(prefs), (Terms{"Talvex", "Kubernetes"}));

    // A refused term stays in the field and says why.
    view->termInput()->setText("C++");
    view->addTermButton()->click();
    EXPECT_EQ(view->termInput()->text(), "C++");
    EXPECT_TRUE(view->messageLabel()->isVisible());
    EXPECT_EQ(view->messageLabel()->text().toStdString(),
              "Use letters, digits, hyphens, apostrophes and spaces only (not \u201c+\u201d).");
    view->termInput()->setText("C sharp");
    view->addTermButton()->click();
    EXPECT_FALSE(view->messageLabel()->isVisible());

    view->terms()->setCurrentRow(0);
    ASSERT_TRUE(view->removeTermButton()->isEnabled());
    view->removeTermButton()->click();
    EXPECT_EQ(rows(*view->terms()), (Terms{"Kubernetes", "C sharp"}));
    EXPECT_EQ(storedVocabulary(prefs), (Terms{"Kubernetes", "C sharp"}));
}

TEST_F(VocabularyViewTest, ReplacementsShowInTwoColumns) {
    auto view = make();
    QTableWidget& table = *view->replacements();
    EXPECT_EQ(table.columnCount(), 2);
    EXPECT_EQ(table.horizontalHeaderItem(0)->text(), "Heard");
    EXPECT_EQ(table.horizontalHeaderItem(1)->text(), "Written");

    view->heardInput()->setText("tall vex");
    view->writtenInput()->setText("Talvex");
    view->addReplacementButton()->click();
    ASSERT_EQ(table.rowCount(), 1);
    EXPECT_EQ(table.item(0, 0)->text(), "tall vex");
    EXPECT_EQ(table.item(0, 1)->text(), "Talvex");
    EXPECT_EQ(view->heardInput()->text(), "");
    EXPECT_EQ(storedReplacements(prefs), (std::vector<Replacements::Rule>{{"tall vex", "Talvex"}}));

    view->heardInput()->setText("TALL VEX");
    view->writtenInput()->setText("x");
    view->addReplacementButton()->click();
    EXPECT_EQ(table.rowCount(), 1);
    EXPECT_EQ(view->messageLabel()->text().toStdString(),
              "\u201cTALL VEX\u201d has a replacement already.");

    EXPECT_FALSE(view->removeReplacementButton()->isEnabled());
    table.setCurrentCell(0, 1);
    ASSERT_TRUE(view->removeReplacementButton()->isEnabled());
    view->removeReplacementButton()->click();
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_TRUE(storedReplacements(prefs).empty());
}

TEST_F(VocabularyViewTest, TheLeftOutLineFollowsTheController) {
    auto view = make();
    EXPECT_FALSE(view->leftOutLabel()->isVisible());
    leftOut = 3;
    EXPECT_TRUE(view->leftOutLabel()->isVisible());
    EXPECT_EQ(view->leftOutLabel()->text().toStdString(), VocabularyModel::leftOutLine(3));
    leftOut = 0;
    EXPECT_FALSE(view->leftOutLabel()->isVisible());
}

TEST_F(VocabularyViewTest, TheAddWindowAddsOneTermAndCloses) {
    int closes = 0;
    auto settings = make();
    AddTermView window(VocabularyModel::create(prefs, main), [&] { ++closes; });
    window.show();

    window.input()->setText("ok!");
    window.addButton()->click();
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(window.messageLabel()->isVisible());

    window.input()->setText("  Nguyễn ");
    QTest::keyClick(window.input(), Qt::Key_Return);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(window.input()->text(), "");
    EXPECT_FALSE(window.messageLabel()->isVisible());
    EXPECT_EQ(storedVocabulary(prefs), Terms{"Nguyễn"});
    // The open settings show it once the store's change has been read.
    main.runUntilIdle();
    EXPECT_EQ(rows(*settings->terms()), Terms{"Nguyễn"});

    window.input()->setText("typed, then cancelled");
    window.cancelButton()->click();
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(window.input()->text(), "");
    EXPECT_EQ(storedVocabulary(prefs), Terms{"Nguyễn"});
}

}  // namespace
