// The cleanup problem report: the alert it asks, the draft it opens and its log lines; the Qt
// alert offscreen; the operating-system text.
#include "Dictation/settings/CleanupReport.h"

#include <gtest/gtest.h>

#include <fstream>

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "Dictation/platform/linux/OSVersion.h"
#include "Dictation/views/QtReportSheet.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/LogCapture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"

namespace {

using Lines = std::vector<std::string>;

// Records the alert and answers it as told.
class FakeReportSheet final : public ReportSheet {
  public:
    void run(const Sheet& sheet,
             const std::function<void(bool continued, bool checked)>& answered) override {
        shown.push_back(sheet);
        if (beforeAnswer) {
            beforeAnswer();
        }
        answered(continues, checks && sheet.checkboxEnabled);
    }
    std::vector<Sheet> shown;
    bool continues = true;
    bool checks = false;
    std::function<void()> beforeAnswer;
};

class CleanupReportTest : public ::testing::Test {
  protected:
    std::string openedURL() {
        EXPECT_EQ(workspace->opened.size(), 1u);
        return workspace->opened.empty() ? "" : workspace->opened.front();
    }
    std::string expectedURL(const std::optional<Report::Dictation>& dictation,
                            const std::optional<std::string>& skip = std::nullopt) {
        return Report::mailto("help@example.org", "1.0.0 (7)", "Linux 6.1", facts.engine, skip,
                              dictation);
    }

    std::shared_ptr<FakeReportSheet> sheet = std::make_shared<FakeReportSheet>();
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    CleanupReport report{sheet, workspace, "1.0.0 (7)", "Linux 6.1", "help@example.org"};
    CleanupReport::Facts facts{std::nullopt, CleanupEngine::claude, ""};
    std::function<CleanupReport::Facts()> current = [this] { return facts; };
    LogCapture logs;
};

TEST_F(CleanupReportTest, WithoutALastDictationTheCheckboxIsOffAndNoTranscriptGoesAlong) {
    sheet->checks = true;
    report.run(current);
    ASSERT_EQ(sheet->shown.size(), 1u);
    const ReportSheet::Sheet& shown = sheet->shown.front();
    EXPECT_EQ(shown.message, "Report a cleanup problem");
    EXPECT_EQ(shown.informativeText,
              "Opens a draft in your mail app. Nothing is sent until you send it. Mail may save "
              "the draft.\n\nNo recent dictation.");
    EXPECT_EQ(shown.checkboxTitle, "Include my last dictation (original and cleaned text)");
    EXPECT_FALSE(shown.checkboxEnabled);
    EXPECT_EQ(shown.continueTitle, "Continue");
    EXPECT_EQ(shown.cancelTitle, "Cancel");

    const std::string url = openedURL();
    EXPECT_EQ(url, expectedURL(std::nullopt));
    EXPECT_EQ(url.rfind("mailto:help@example.org?subject=Talvex%20cleanup%20problem&body=", 0), 0u)
        << url;
    EXPECT_NE(url.find("No%20transcript%20is%20included."), std::string::npos);
    EXPECT_EQ(logs.lines(),
              (Lines{"report a cleanup problem: mail draft opened (last dictation not included)"}));
}

TEST_F(CleanupReportTest, TheCheckboxDecidesWhetherTheLastDictationGoesAlong) {
    facts.lastDictation = Report::Dictation{"um so the plan", "So the plan."};
    facts.lastSkip = "took longer than 3 s";
    facts.engine = CleanupEngine::onDevice;
    for (const bool checked : {true, false}) {
        workspace->opened.clear();
        logs.clear();
        sheet->checks = checked;
        report.run(current);
        EXPECT_TRUE(sheet->shown.back().checkboxEnabled);
        EXPECT_EQ(sheet->shown.back().informativeText, Report::sheetNote);
        const auto included = checked ? facts.lastDictation : std::nullopt;
        EXPECT_EQ(openedURL(), expectedURL(included, "took longer than 3 s"));
        EXPECT_EQ(openedURL().find("um%20so%20the%20plan") != std::string::npos, checked);
        EXPECT_EQ(logs.lines(), (Lines{std::string("report a cleanup problem: mail draft opened "
                                                   "(last dictation ") +
                                       (checked ? "included" : "not included") + ")"}));
    }
}

TEST_F(CleanupReportTest, CancellingOpensNothing) {
    facts.lastDictation = Report::Dictation{"a", "b"};
    sheet->continues = false;
    sheet->checks = true;
    report.run(current);
    EXPECT_TRUE(workspace->opened.empty());
    EXPECT_EQ(logs.lines(), (Lines{"report a cleanup problem: cancelled"}));
}

TEST_F(CleanupReportTest, TheDraftTakesTheControllersStateWhenTheAlertIsAnswered) {
    sheet->checks = true;
    facts.lastDictation = Report::Dictation{"first", "First."};
    sheet->beforeAnswer = [this] {
        facts.lastDictation = Report::Dictation{"second", "Second."};
        facts.engine = CleanupEngine::openai;
    };
    report.run(current);
    EXPECT_EQ(openedURL(), expectedURL(facts.lastDictation));
}

TEST(CleanupReportTexts, MissingVersionsReadAsQuestionMarks) {
    EXPECT_EQ(CleanupReport::versionText("1.2.0", "42"), "1.2.0 (42)");
    EXPECT_EQ(CleanupReport::versionText("", "42"), "? (42)");
    EXPECT_EQ(CleanupReport::versionText("1.2.0", ""), "1.2.0 (?)");
}

TEST(CleanupReportTexts, TheSystemIsTheDistributionAndTheKernel) {
    TempDir dir;
    const auto file = dir.path() / "os-release";
    std::ofstream(file) << "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 "
                           "(bookworm)\"\nID=debian\n";
    const std::string text = osVersionString(file);
    EXPECT_EQ(text.rfind("Debian GNU/Linux 12 (bookworm), Linux ", 0), 0u) << text;
    EXPECT_EQ(osVersionString(dir.path() / "missing").rfind("Linux ", 0), 0u);
}

// --- The alert offscreen ---------------------------------------------------------------------

class QtReportSheetTest : public ::testing::Test {
  protected:
    QtReportSheetTest() { qtTestApp(); }

    // Once the alert shows, reads it, ticks the checkbox if asked and clicks `button`.
    void answer(const QString& button, bool tick) {
        QObject::connect(&poller, &QTimer::timeout, [this, button, tick] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                return;
            }
            poller.stop();
            activationsWhenShown = application.activations;
            informative = box->informativeText();
            checkboxEnabled = box->checkBox()->isEnabled();
            checkboxText = box->checkBox()->text();
            for (QAbstractButton* b : box->buttons()) {
                titles << b->text();
            }
            if (tick) {
                box->checkBox()->click();
            }
            for (QAbstractButton* b : box->buttons()) {
                if (b->text() == button) {
                    b->click();
                    return;
                }
            }
            box->reject();
        });
        poller.start(5);
    }

    QTimer poller;
    FakeThisApplication application;
    QtReportSheet sheet{application};
    int activationsWhenShown = -1;
    QString informative;
    QString checkboxText;
    bool checkboxEnabled = false;
    QStringList titles;
};

TEST_F(QtReportSheetTest, TheAlertShowsTheCheckboxAndAnswersWithItsState) {
    answer("Continue", true);
    std::optional<std::pair<bool, bool>> result;
    sheet.run(CleanupReport::sheetFor(true), [&](bool continued, bool checked) {
        result = {continued, checked};
    });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, std::make_pair(true, true));
    EXPECT_EQ(activationsWhenShown, 1) << "the application is activated before the alert";
    EXPECT_EQ(titles, (QStringList{"Continue", "Cancel"}));
    EXPECT_EQ(checkboxText.toStdString(), Report::includeTitle);
    EXPECT_TRUE(checkboxEnabled);
    EXPECT_EQ(informative.toStdString(), Report::sheetNote);
}

TEST_F(QtReportSheetTest, WithoutADictationTheCheckboxCannotBeTickedAndEscapeCancels) {
    answer("", true);  // no such button: Escape
    std::optional<std::pair<bool, bool>> result;
    sheet.run(CleanupReport::sheetFor(false), [&](bool continued, bool checked) {
        result = {continued, checked};
    });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, std::make_pair(false, false));
    EXPECT_FALSE(checkboxEnabled);
    EXPECT_NE(informative.toStdString().find("No recent dictation."), std::string::npos);
}

}  // namespace
