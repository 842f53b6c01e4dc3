// The API key row offscreen: texts per provider, masking, when Save and Remove can be used, and
// Return in the field.
#include "Dictation/views/APIKeyField.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "tests/support/QtTestApp.h"

namespace {

class APIKeyFieldTest : public ::testing::Test {
  protected:
    APIKeyFieldTest() { qtTestApp(); }

    std::unique_ptr<APIKeyField> make(bool isDefault, bool withRemove) {
        APIKeyField::Actions actions;
        actions.save = [this] { ++saves; };
        if (withRemove) {
            actions.remove = [this] { ++removes; };
        }
        actions.inputChanged = [this](const std::string& text) { typed.push_back(text); };
        auto field = std::make_unique<APIKeyField>(CleanupEngine::claude, isDefault, actions);
        field->show();
        field->field()->setFocus();
        return field;
    }

    int saves = 0;
    int removes = 0;
    std::vector<std::string> typed;
};

TEST_F(APIKeyFieldTest, TheCaptionAndPlaceholderFollowTheProviderAndTheKeyIsMasked) {
    auto row = make(false, true);
    EXPECT_EQ(row->caption()->text(), "Anthropic API key");
    EXPECT_EQ(row->field()->placeholderText(), "sk-ant-\u2026");
    EXPECT_EQ(row->field()->echoMode(), QLineEdit::Password);
    EXPECT_GE(row->field()->minimumWidth(), 280);
    row->setProvider(CleanupEngine::openai);
    EXPECT_EQ(row->caption()->text(), "OpenAI API key");
    EXPECT_EQ(row->field()->placeholderText(), "sk-\u2026");
    EXPECT_EQ(row->saveButton()->text(), "Save");
    EXPECT_EQ(row->removeButton()->text(), "Remove");
    EXPECT_EQ(make(true, false)->removeButton(), nullptr) << "no remove action, no button";
}

TEST_F(APIKeyFieldTest, SaveNeedsAKeyThatIsNotBlankAndARowThatIsNotBusy) {
    auto row = make(false, true);
    EXPECT_FALSE(row->saveButton()->isEnabled());
    QTest::keyClicks(row->field(), "   ");
    EXPECT_FALSE(row->saveButton()->isEnabled());
    QTest::keyClick(row->field(), Qt::Key_Return);
    EXPECT_EQ(saves, 0) << "Return with only spaces does nothing";

    QTest::keyClicks(row->field(), "sk");
    EXPECT_TRUE(row->saveButton()->isEnabled());
    EXPECT_EQ(typed.back(), "   sk") << "each edit reaches the binding";
    row->setBusy(true);
    EXPECT_FALSE(row->saveButton()->isEnabled());
    QTest::keyClick(row->field(), Qt::Key_Return);
    EXPECT_EQ(saves, 0);
    row->setBusy(false);
    row->saveButton()->click();
    EXPECT_EQ(saves, 1);

    // The model clears the field after a save: no edit is reported back.
    const auto edits = typed.size();
    row->setInput("");
    EXPECT_EQ(row->field()->text(), "");
    EXPECT_FALSE(row->saveButton()->isEnabled());
    EXPECT_EQ(typed.size(), edits);
}

TEST_F(APIKeyFieldTest, ReturnInTheFieldSavesOnceWhetherOrNotSaveIsTheDefault) {
    for (const bool isDefault : {false, true}) {
        saves = 0;
        auto row = make(isDefault, false);
        QTest::keyClicks(row->field(), "sk-1");
        QTest::keyClick(row->field(), Qt::Key_Return);
        processEventsUntil([&] { return saves > 0; }, 200);
        EXPECT_EQ(saves, 1) << "isDefault " << isDefault;
    }
}

TEST_F(APIKeyFieldTest, RemoveWorksOnlyWhenAKeyIsStored) {
    auto row = make(false, true);
    EXPECT_FALSE(row->removeButton()->isEnabled());
    row->removeButton()->click();
    EXPECT_EQ(removes, 0);
    row->setCanRemove(true);
    EXPECT_TRUE(row->removeButton()->isEnabled());
    row->removeButton()->click();
    EXPECT_EQ(removes, 1);
}

}  // namespace
