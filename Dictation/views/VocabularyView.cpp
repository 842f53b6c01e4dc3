#include "Dictation/views/VocabularyView.h"

#include <utility>

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "Dictation/views/ViewStyle.h"

namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    ViewStyle::caption(*label);
    return label;
}

QPushButton* button(const char* title, const char* name, QWidget* parent) {
    auto* b = new QPushButton(QString::fromUtf8(title), parent);
    b->setObjectName(QString::fromUtf8(name));
    return b;
}

QLineEdit* field(const char* placeholder, const char* name, QWidget* parent) {
    auto* f = new QLineEdit(parent);
    f->setPlaceholderText(QString::fromUtf8(placeholder));
    f->setObjectName(QString::fromUtf8(name));
    return f;
}

// The row of a list's buttons: the field, "Add", "Remove".
QHBoxLayout* editRow(std::initializer_list<QWidget*> widgets) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets) {
        row->addWidget(widget, qobject_cast<QLineEdit*>(widget) != nullptr ? 1 : 0);
    }
    return row;
}

}  // namespace

VocabularyView::VocabularyView(std::shared_ptr<VocabularyModel> model,
                               Observable<std::int64_t>& leftOut, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QLabel(QStringLiteral("Vocabulary"), this);
    header->setObjectName(QStringLiteral("sectionHeader"));
    ViewStyle::sectionHeader(*header);
    column->addWidget(header);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* inner = new QVBoxLayout(frame);
    inner->addWidget(termsBlock());
    inner->addWidget(replacementsBlock());
    message_ = caption({}, frame);
    message_->setObjectName(QStringLiteral("vocabularyMessage"));
    ViewStyle::colour(*message_, ViewStyle::orange);
    inner->addWidget(message_);
    column->addWidget(frame);

    watches_.push_back(model_->terms.subscribe([this](const auto&) { showTerms(); }));
    watches_.push_back(model_->replacements.subscribe([this](const auto&) { showReplacements(); }));
    watches_.push_back(model_->message.subscribe([this](const std::string& m) { showMessage(m); }));
    watches_.push_back(leftOut.subscribe([this](std::int64_t count) { showLeftOut(count); }));
    showTerms();
    showReplacements();
    showLeftOut(leftOut.get());
    showMessage(model_->message.get());
}

QWidget* VocabularyView::termsBlock() {
    auto* block = new QWidget(this);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(caption(QStringLiteral("Names and words the speech model should expect. "
                                             "Letters, digits, hyphens, apostrophes; several "
                                             "words are one term."),
                              block));
    terms_ = new QListWidget(block);
    terms_->setObjectName(QStringLiteral("vocabularyList"));
    terms_->setMaximumHeight(120);
    column->addWidget(terms_);
    termInput_ = field("Word or phrase", "vocabularyInput", block);
    addTerm_ = button("Add", "vocabularyAdd", block);
    removeTerm_ = button("Remove", "vocabularyRemove", block);
    column->addLayout(editRow({termInput_, addTerm_, removeTerm_}));
    leftOut_ = caption({}, block);
    leftOut_->setObjectName(QStringLiteral("vocabularyLeftOut"));
    ViewStyle::colour(*leftOut_, ViewStyle::orange);
    column->addWidget(leftOut_);

    connect(addTerm_, &QPushButton::clicked, this, [this] { addTerm(); });
    connect(termInput_, &QLineEdit::returnPressed, this, [this] { addTerm(); });
    connect(removeTerm_, &QPushButton::clicked, this, [this] {
        if (terms_->currentRow() >= 0) {
            model_->removeTerm(static_cast<std::size_t>(terms_->currentRow()));
        }
    });
    connect(terms_, &QListWidget::currentRowChanged, this,
            [this](int row) { removeTerm_->setEnabled(row >= 0); });
    return block;
}

QWidget* VocabularyView::replacementsBlock() {
    auto* block = new QWidget(this);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(caption(QStringLiteral("Replacements: what the speech model writes for a "
                                             "word or phrase, and what to write instead."),
                              block));
    replacements_ = new QTableWidget(0, 2, block);
    replacements_->setObjectName(QStringLiteral("replacementsTable"));
    replacements_->setHorizontalHeaderLabels({QStringLiteral("Heard"), QStringLiteral("Written")});
    replacements_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    replacements_->verticalHeader()->hide();
    replacements_->setSelectionBehavior(QAbstractItemView::SelectRows);
    replacements_->setSelectionMode(QAbstractItemView::SingleSelection);
    replacements_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    replacements_->setMaximumHeight(120);
    column->addWidget(replacements_);
    heardInput_ = field("Heard", "heardInput", block);
    writtenInput_ = field("Written", "writtenInput", block);
    addReplacement_ = button("Add", "replacementAdd", block);
    removeReplacement_ = button("Remove", "replacementRemove", block);
    column->addLayout(editRow({heardInput_, writtenInput_, addReplacement_, removeReplacement_}));

    connect(addReplacement_, &QPushButton::clicked, this, [this] { addReplacement(); });
    connect(writtenInput_, &QLineEdit::returnPressed, this, [this] { addReplacement(); });
    connect(removeReplacement_, &QPushButton::clicked, this, [this] {
        if (replacements_->currentRow() >= 0) {
            model_->removeReplacement(static_cast<std::size_t>(replacements_->currentRow()));
        }
    });
    connect(replacements_, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { removeReplacement_->setEnabled(row >= 0); });
    return block;
}

void VocabularyView::addTerm() {
    if (model_->addTerm(termInput_->text().toStdString())) {
        termInput_->clear();
    }
}

void VocabularyView::addReplacement() {
    if (model_->addReplacement(heardInput_->text().toStdString(),
                               writtenInput_->text().toStdString())) {
        heardInput_->clear();
        writtenInput_->clear();
        heardInput_->setFocus();
    }
}

void VocabularyView::showTerms() {
    terms_->clear();
    for (const std::string& term : model_->terms.get()) {
        terms_->addItem(qt(term));
    }
    removeTerm_->setEnabled(terms_->currentRow() >= 0);
}

void VocabularyView::showReplacements() {
    const auto& rules = model_->replacements.get();
    replacements_->clearContents();
    replacements_->setRowCount(static_cast<int>(rules.size()));
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const int row = static_cast<int>(i);
        replacements_->setItem(row, 0, new QTableWidgetItem(qt(rules[i].heard)));
        replacements_->setItem(row, 1, new QTableWidgetItem(qt(rules[i].written)));
    }
    replacements_->setCurrentCell(-1, -1);
    removeReplacement_->setEnabled(false);
}

void VocabularyView::showLeftOut(std::int64_t count) {
    const std::string line = VocabularyModel::leftOutLine(count);
    leftOut_->setText(qt(line));
    leftOut_->setVisible(!line.empty());
}

void VocabularyView::showMessage(const std::string& text) {
    message_->setText(qt(text));
    message_->setVisible(!text.empty());
}
