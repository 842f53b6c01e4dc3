#include "Dictation/views/SettingsView.h"

#include <iterator>
#include <utility>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "Dictation/base/Preferences.h"
#include "Dictation/views/APIKeyField.h"
#include "Dictation/views/AppKeysList.h"
#include "Dictation/views/DelayRow.h"
#include "Dictation/views/ViewStyle.h"
#include "Dictation/views/VocabularyView.h"
#include "DictationKit/CloudConsent.h"
#include "DictationKit/Disclosure.h"
#include "DictationKit/EngineGate.h"
#include "DictationKit/FirstRunKey.h"
#include "DictationKit/PlatformWords.h"
#include "DictationKit/Report.h"
#include "DictationKit/SpeechCost.h"
#include "DictationKit/Trigger.h"
#include "DictationKit/WriteGate.h"
#include "DictationKit/WriteHotkey.h"

namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// A caption (caption size), wrapped.
QLabel* caption(QWidget* parent, const std::string& text = {}) {
    auto* label = new QLabel(qt(text), parent);
    label->setWordWrap(true);
    ViewStyle::caption(*label);
    return label;
}

// A caption in the secondary text colour.
QLabel* secondaryCaption(QWidget* parent, const std::string& text = {}) {
    QLabel* label = caption(parent, text);
    ViewStyle::secondary(*label);
    return label;
}

// A caption in orange: something the user should act on.
QLabel* warningCaption(QWidget* parent, const std::string& text = {}) {
    QLabel* label = caption(parent, text);
    ViewStyle::colour(*label, ViewStyle::orange);
    return label;
}

// A column of captions, leading, 4 points apart.
QVBoxLayout* captionColumn() {
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->setContentsMargins(0, 0, 0, 0);
    return column;
}

QLabel* subheadline(const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    ViewStyle::subheadline(*label);
    return label;
}

// A section: its header in headline size above a framed form.
std::pair<QWidget*, QFormLayout*> section(const char* title, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QLabel(QString::fromUtf8(title), box);
    header->setObjectName(QStringLiteral("sectionHeader"));
    ViewStyle::sectionHeader(*header);
    column->addWidget(header);
    auto* frame = new QFrame(box);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* form = new QFormLayout(frame);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(frame);
    return {box, form};
}

QComboBox* picker(const char* name, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromUtf8(name));
    return box;
}

QCheckBox* toggle(const char* title, const char* name, QWidget* parent) {
    auto* box = new QCheckBox(QString::fromUtf8(title), parent);
    box->setObjectName(QString::fromUtf8(name));
    return box;
}

void select(QComboBox& box, const QVariant& data) {
    const QSignalBlocker blocker(box);
    box.setCurrentIndex(box.findData(data));
}

void setItemEnabled(QComboBox& box, int index, bool enabled) {
    if (auto* items = qobject_cast<QStandardItemModel*>(box.model())) {
        if (QStandardItem* item = items->item(index)) {
            item->setEnabled(enabled);
        }
    }
}

void check(QCheckBox& box, bool on) {
    const QSignalBlocker blocker(box);
    box.setChecked(on);
}

// Shows `text` in `label`, hiding the label while there is none.
void showText(QLabel& label, const std::string& text) {
    label.setText(qt(text));
    label.setVisible(!text.empty());
}

// The stepper of a delay preference, with the floor, ceiling and step of its table entry.
DelayRow* delayRow(const std::string& key, std::function<void(std::int64_t)> changed,
                   QWidget* parent) {
    const PreferenceSpec& spec = preferenceSpec(key);
    return new DelayRow(spec.floor.value(), spec.ceiling.value(), spec.step.value(),
                        std::move(changed), parent);
}

template <typename T, typename Handler>
Subscription watch(Observable<T>& field, Handler handler) {
    return field.subscribe([handler](const T&) { handler(); });
}

}  // namespace

SettingsView::SettingsView(std::shared_ptr<SettingsModel> model,
                           std::function<void(const std::string&)> openURL,
                           std::unique_ptr<LocalModelRow> localModel, QWidget* parent)
    : QWidget(parent),
      model_(std::move(model)),
      controller_(model_->controller()),
      openURL_(std::move(openURL)),
      localModel_(localModel.release()) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(20, 20, 20, 20);
    sections->setSpacing(18);
    sections->addWidget(generalSection());
    sections->addWidget(writeSection());
    sections->addWidget(cleanupSection());
    sections->addWidget(new VocabularyView(VocabularyModel::create(model_->prefs(), model_->main()),
                                           controller_.vocabularyLeftOut(), content));
    sections->addWidget(pasteSection());
    sections->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    setFixedWidth(windowWidth);
    setMinimumHeight(minimumWindowHeight);
    observe();
    refreshAll();
}

SettingsView::~SettingsView() = default;

void SettingsView::showPreviewPlace(const std::string& text) {
    previewPlace_->setText(qt(text));
    previewPlace_->show();
}

QSize SettingsView::sizeHint() const {
    return {windowWidth, idealWindowHeight};
}

void SettingsView::showEvent(QShowEvent* event) {
    refreshAll();
    QWidget::showEvent(event);
}

// --- Labels ---------------------------------------------------------------------------------

std::string SettingsView::modelEntryLabel(const WhisperModel& model, bool present,
                                          std::optional<double> cost) {
    const auto open = model.name.find(" (");
    std::string label = open == std::string::npos ? model.name : model.name.substr(0, open);
    if (!present) {
        label += " (downloads)";
    }
    if (cost) {
        label += " \u2014 " + SpeechCost::label(*cost);
    }
    return label;
}

std::string SettingsView::modelDetail(const WhisperModel& model) {
    const auto open = model.name.find('(');
    if (open == std::string::npos || model.name.empty() || model.name.back() != ')') {
        return "";
    }
    return model.name.substr(open + 1, model.name.size() - open - 2);
}

std::string SettingsView::engineEntryLabel(CleanupEngine engine, bool selectable) {
    switch (engine) {
        case CleanupEngine::claude:
        case CleanupEngine::openai:
            return "Cloud: " + label(engine);
        case CleanupEngine::onDevice:
            return selectable ? "On-device"
                              : "On-device (needs " +
                                    std::string(PlatformWords::here().onDeviceNeeds) + ")";
        case CleanupEngine::off:
            return "Off (raw)";
    }
    return "";
}

std::string SettingsView::keyLine(CleanupEngine provider, bool stored) {
    return company(provider) + (stored ? " API key: stored in " +
                                             std::string(PlatformWords::here().keyStore) + " \u2713"
                                       : " API key: none (raw text is pasted)");
}

std::string SettingsView::privacyLinkText(CleanupEngine engine) {
    return engine == CleanupEngine::openai ? "OpenAI API data privacy"
                                           : company(engine) + " privacy policy";
}

void SettingsView::showHotkeyNote(const std::string& note) {
    triggerCommands_->setText(
        qt(note.empty() ? Trigger::shortcutCaption() : note + "\n" + Trigger::shortcutCaption()));
}

// --- Sections -------------------------------------------------------------------------------

QWidget* SettingsView::generalSection() {
    auto [box, form] = section("General", this);
    hotkey_ = picker("hotkey", box);
    for (const auto& key : FirstRunKey::keyChoices) {
        hotkey_->addItem(qt(key.label), QVariant::fromValue<qlonglong>(key.code));
    }
    form->addRow(QStringLiteral("Hold-to-talk key"), hotkey_);
    connect(hotkey_, &QComboBox::activated, this,
            [this](int index) { model_->setHotkey(hotkey_->itemData(index).toLongLong()); });
    // The command lines to bind where the desktop's own shortcuts drive Talvex; selectable, so
    // they can be copied.
    triggerCommands_ = secondaryCaption(box, Trigger::shortcutCaption());
    triggerCommands_->setObjectName(QStringLiteral("triggerCommands"));
    triggerCommands_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(triggerCommands_);

    speechModel_ = picker("speechModel", box);
    form->addRow(QStringLiteral("Speech model"), speechModel_);
    connect(speechModel_, &QComboBox::activated, this, [this](int index) {
        model_->setModelID(speechModel_->itemData(index).toString().toStdString());
    });
    auto* captions = captionColumn();
    modelDetail_ = secondaryCaption(box);
    modelDetail_->setObjectName(QStringLiteral("modelDetail"));
    status_ = secondaryCaption(box);
    status_->setObjectName(QStringLiteral("status"));
    captions->addWidget(modelDetail_);
    captions->addWidget(status_);
    form->addRow(captions);

    sounds_ = toggle("Start/stop sounds", "sounds", box);
    connect(sounds_, &QCheckBox::toggled, this, [this](bool on) { model_->setSounds(on); });
    form->addRow(sounds_);
    livePreview_ = toggle("Show live preview", "livePreview", box);
    connect(livePreview_, &QCheckBox::toggled, this,
            [this](bool on) { model_->setLivePreview(on); });
    form->addRow(livePreview_);

    bubbleStyle_ = picker("bubbleStyle", box);
    bubbleStyle_->addItem(QStringLiteral("Comic"), qt(rawValue(BubbleStyle::comic)));
    bubbleStyle_->addItem(QStringLiteral("Classic"), qt(rawValue(BubbleStyle::classic)));
    form->addRow(QStringLiteral("Bubble style"), bubbleStyle_);
    connect(bubbleStyle_, &QComboBox::activated, this, [this](int index) {
        const auto raw = bubbleStyle_->itemData(index).toString().toStdString();
        model_->setBubbleStyle(fromRaw<BubbleStyle>(raw).value_or(BubbleStyle::comic));
    });
    previewPlace_ = secondaryCaption(box);
    previewPlace_->setObjectName(QStringLiteral("previewPlace"));
    previewPlace_->hide();
    form->addRow(previewPlace_);

    launchAtLogin_ = toggle("Launch at login", "launchAtLogin", box);
    connect(launchAtLogin_, &QCheckBox::toggled, this,
            [this](bool on) { model_->setLaunchAtLogin(on); });
    form->addRow(launchAtLogin_);
    return box;
}

QWidget* SettingsView::writeSection() {
    auto [box, form] = section("Write mode", this);
    writeEnabled_ = toggle("Write mode", "writeEnabled", box);
    connect(writeEnabled_, &QCheckBox::toggled, this,
            [this](bool on) { model_->setWriteEnabled(on); });
    form->addRow(writeEnabled_);

    writeKey_ = picker("writeKey", box);
    writeKey_->addItem(QStringLiteral("None"), QVariant::fromValue<qlonglong>(WriteHotkey::none));
    for (const auto& key : FirstRunKey::keyChoices) {
        writeKey_->addItem(qt(key.label), QVariant::fromValue<qlonglong>(key.code));
    }
    form->addRow(QStringLiteral("Write key"), writeKey_);
    connect(writeKey_, &QComboBox::activated, this,
            [this](int index) { model_->setWriteHotkey(writeKey_->itemData(index).toLongLong()); });

    auto* captions = captionColumn();
    hotkeyMessage_ = warningCaption(box);
    hotkeyMessage_->setObjectName(QStringLiteral("hotkeyMessage"));
    pickWriteKey_ = warningCaption(box, "Pick a Write key to use Write mode.");
    pickWriteKey_->setObjectName(QStringLiteral("pickWriteKey"));
    writeCaption_ = secondaryCaption(box);
    writeCaption_->setObjectName(QStringLiteral("writeCaption"));
    captions->addWidget(hotkeyMessage_);
    captions->addWidget(pickWriteKey_);
    captions->addWidget(writeCaption_);
    form->addRow(captions);
    return box;
}

QWidget* SettingsView::cleanupSection() {
    auto [box, form] = section("Cleanup", this);
    engine_ = picker("engine", box);
    form->addRow(QStringLiteral("Cleanup engine"), engine_);
    if (localModel_ != nullptr) {
        localModel_->setParent(box);
        form->addRow(QStringLiteral("On-device model"), localModel_);
        cleanupForm_ = form;
    }
    connect(engine_, &QComboBox::activated, this, [this](int index) {
        const auto raw = engine_->itemData(index).toString().toStdString();
        if (const auto engine = fromRaw<CleanupEngine>(raw)) {
            model_->chooseEngine(*engine);
        }
    });

    // The provider picker in segmented style: two exclusive buttons side by side.
    auto* segments = new QWidget(box);
    segments->setObjectName(QStringLiteral("cloudProvider"));
    auto* row = new QHBoxLayout(segments);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    provider_ = new QButtonGroup(segments);
    provider_->setExclusive(true);
    for (const CleanupEngine engine : cloudProviders) {
        auto* button = new QPushButton(qt(label(engine)), segments);
        button->setCheckable(true);
        button->setObjectName(qt("provider-" + rawValue(engine)));
        provider_->addButton(button, static_cast<int>(engine));
        row->addWidget(button);
    }
    row->addStretch(1);
    form->addRow(QStringLiteral("Cloud provider"), segments);
    connect(provider_, &QButtonGroup::idClicked, this, [this](int id) {
        model_->chooseCloudProvider(static_cast<CleanupEngine>(id));
        refreshCleanup();
    });

    auto* captions = captionColumn();
    engineMessage_ = warningCaption(box);
    engineMessage_->setObjectName(QStringLiteral("engineMessage"));
    onDevice_ = secondaryCaption(box);
    onDevice_->setObjectName(QStringLiteral("onDeviceAvailability"));
    disclosure_ = secondaryCaption(box);
    disclosure_->setObjectName(QStringLiteral("disclosure"));
    privacy_ = caption(box);
    ViewStyle::colour(*privacy_, palette().color(QPalette::Link));
    privacy_->setObjectName(QStringLiteral("privacyLink"));
    privacy_->setTextFormat(Qt::RichText);
    privacy_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(privacy_, &QLabel::linkActivated, this, [this](const QString& url) {
        if (openURL_) {
            openURL_(url.toStdString());
        }
    });
    notConfirmed_ = warningCaption(box);
    notConfirmed_->setObjectName(QStringLiteral("notConfirmed"));
    for (QLabel* label : {engineMessage_, onDevice_, disclosure_, privacy_, notConfirmed_}) {
        captions->addWidget(label);
    }
    form->addRow(captions);

    keyLine_ = new QLabel(box);
    keyLine_->setObjectName(QStringLiteral("keyLine"));
    form->addRow(keyLine_);
    APIKeyField::Actions actions;
    actions.save = [this] { model_->saveKey(); };
    actions.remove = [this] { model_->removeKey(); };
    actions.inputChanged = [this](const std::string& text) { model_->setKeyInput(text); };
    keyField_ = new APIKeyField(controller_.cloudProvider().get(), false, actions, box);
    keyField_->setObjectName(QStringLiteral("apiKeyField"));
    form->addRow(keyField_);
    message_ = secondaryCaption(box);
    message_->setObjectName(QStringLiteral("message"));
    form->addRow(message_);
    skipLine_ = secondaryCaption(box);
    skipLine_->setObjectName(QStringLiteral("skipLine"));
    form->addRow(skipLine_);
    report_ = new QPushButton(qt(Report::menuTitle), box);
    report_->setObjectName(QStringLiteral("report"));
    connect(report_, &QPushButton::clicked, this, [this] { controller_.reportProblem(); });
    form->addRow(report_);
    return box;
}

QWidget* SettingsView::pasteSection() {
    auto [box, form] = section("Advanced: paste", this);
    form->addRow(subheadline("Local", box));
    pasteLocal_ = delayRow(
        PrefKey::pasteDelayLocal, [this](std::int64_t ms) { model_->setPasteLocal(ms); }, box);
    pasteLocal_->setObjectName(QStringLiteral("pasteLocal"));
    form->addRow(QStringLiteral("Paste delay"), pasteLocal_);
    restoreLocal_ = delayRow(
        PrefKey::restoreDelayLocal, [this](std::int64_t ms) { model_->setRestoreLocal(ms); }, box);
    restoreLocal_->setObjectName(QStringLiteral("restoreLocal"));
    form->addRow(QStringLiteral("Restore delay"), restoreLocal_);

    form->addRow(subheadline("Paste keys per application", box));
    form->addRow(secondaryCaption(box,
                                  "The applications Talvex pasted into recently. Where the "
                                  "text does not arrive, choose the keys that paste there."));
    appKeys_ = new AppKeysList(
        [this](const std::string& appId, PasteKeys keys) { model_->setAppKeys(appId, keys); }, box);
    appKeys_->setObjectName(QStringLiteral("appKeys"));
    form->addRow(appKeys_);

    form->addRow(subheadline("Remote Desktop", box));
    form->addRow(
        secondaryCaption(box, std::string(PlatformWords::here().remoteDesktopClients) + "."));
    restoreRDP_ = delayRow(
        PrefKey::restoreDelayRDP, [this](std::int64_t ms) { model_->setRestoreRDP(ms); }, box);
    restoreRDP_->setObjectName(QStringLiteral("restoreRDP"));
    form->addRow(QStringLiteral("Restore delay"), restoreRDP_);

    rdpKeys_ = picker("rdpKeys", box);
    rdpKeys_->addItem(QStringLiteral("Auto (Ctrl+V, Ctrl+Shift+V in terminals)"),
                      qt(rawValue(PasteKeys::auto_)));
    rdpKeys_->addItem(QStringLiteral("Ctrl+V"), qt(rawValue(PasteKeys::ctrl)));
    rdpKeys_->addItem(QStringLiteral("Ctrl+Shift+V"), qt(rawValue(PasteKeys::ctrlShift)));
    rdpKeys_->addItem(QStringLiteral("Shift+Insert"), qt(rawValue(PasteKeys::shiftInsert)));
    form->addRow(QStringLiteral("Remote Desktop paste keys"), rdpKeys_);
    connect(rdpKeys_, &QComboBox::activated, this, [this](int index) {
        const auto raw = rdpKeys_->itemData(index).toString().toStdString();
        model_->setRDPKeys(fromRaw<PasteKeys>(raw).value_or(PasteKeys::auto_));
    });
    restoreClipboardRDP_ =
        toggle("Restore clipboard after Remote Desktop paste", "restoreClipboardRDP", box);
    connect(restoreClipboardRDP_, &QCheckBox::toggled, this,
            [this](bool on) { model_->setRestoreClipboardRDP(on); });
    form->addRow(restoreClipboardRDP_);
    refocusRDP_ = toggle("Refocus Remote Desktop before paste", "refocusRDP", box);
    connect(refocusRDP_, &QCheckBox::toggled, this, [this](bool on) { model_->setRefocusRDP(on); });
    form->addRow(refocusRDP_);
    form->addRow(secondaryCaption(box, "Talvex switches to itself and back (about 0.1 s) so " +
                                           std::string(PlatformWords::here().remoteDesktopClient) +
                                           " picks up the new text before the paste keys."));
    return box;
}

// --- Binding --------------------------------------------------------------------------------

void SettingsView::observe() {
    SettingsModel& m = *model_;
    auto general = [this] { refreshGeneral(); };
    auto write = [this] { refreshWrite(); };
    auto cleanup = [this] { refreshCleanup(); };
    auto paste = [this] { refreshPaste(); };
    Subscription watches[] = {
        watch(m.hotkey,
              [this] {
                  refreshGeneral();
                  refreshWrite();
              }),
        watch(m.modelID, general),
        watch(m.sounds, general),
        watch(m.livePreview, general),
        watch(m.bubbleStyle, general),
        watch(m.launchAtLogin, general),
        watch(m.writeEnabled, write),
        watch(m.writeHotkey, write),
        watch(m.hotkeyMessage, write),
        watch(m.keyInput, cleanup),
        watch(m.hasKey, cleanup),
        watch(m.message, cleanup),
        watch(m.rdpKeys, paste),
        watch(m.pasteLocal, paste),
        watch(m.restoreLocal, paste),
        watch(m.restoreRDP, paste),
        watch(m.restoreClipboardRDP, paste),
        watch(m.refocusRDP, paste),
        watch(m.appKeys, paste),
        watch(controller_.status(), general),
        watch(controller_.engine(), cleanup),
        watch(controller_.cloudProvider(),
              [this] {
                  refreshWrite();
                  refreshCleanup();
              }),
        watch(controller_.engineMessage(), cleanup),
        watch(controller_.lastSkip(), cleanup),
    };
    subscriptions_.assign(std::make_move_iterator(std::begin(watches)),
                          std::make_move_iterator(std::end(watches)));
    // A consent given in a dialog changes the "isn't confirmed yet" line. The consent keys are
    // written on the main thread, where this view lives. So are the models' measured costs and
    // the applications pasted into, which a dictation finished while the window is open changes.
    consentWatch_ = m.prefs().observe([this](const std::string& key) {
        if (key == PrefKey::modelCosts) {
            refreshModels();
        }
        if (key == PrefKey::recentPasteApps) {
            model_->reloadAppKeys();
        }
        for (const CleanupEngine engine : cloudProviders) {
            if (key == CloudConsent::prefKey(engine)) {
                refreshCleanup();
            }
        }
    });
}

void SettingsView::refreshAll() {
    refreshGeneral();
    refreshWrite();
    refreshCleanup();
    refreshPaste();
}

void SettingsView::refreshModels() {
    const QSignalBlocker blocker(speechModel_);
    const std::vector<WhisperModel> models = controller_.models();
    // The status changes often while a model downloads: the entries are relabelled in place, so
    // an open list stays open.
    if (speechModel_->count() != static_cast<int>(models.size())) {
        speechModel_->clear();
        for (const WhisperModel& model : models) {
            speechModel_->addItem(QString(), qt(model.id));
        }
    }
    std::string detail;
    for (int i = 0; i < static_cast<int>(models.size()); ++i) {
        const WhisperModel& model = models[static_cast<std::size_t>(i)];
        speechModel_->setItemText(i, qt(modelEntryLabel(model, controller_.isPresent(model),
                                                        model_->modelCost(model.id))));
        speechModel_->setItemData(i, qt(model.id));
        if (model.id == model_->modelID.get()) {
            detail = modelDetail(model);
        }
    }
    speechModel_->setCurrentIndex(speechModel_->findData(qt(model_->modelID.get())));
    showText(*modelDetail_, detail);
}

void SettingsView::refreshGeneral() {
    const SettingsModel& m = *model_;
    select(*hotkey_, QVariant::fromValue<qlonglong>(m.hotkey.get()));
    refreshModels();
    status_->setText(qt("Status: " + statusText(controller_.status().get())));
    check(*sounds_, m.sounds.get());
    check(*livePreview_, m.livePreview.get());
    select(*bubbleStyle_, qt(rawValue(m.bubbleStyle.get())));
    check(*launchAtLogin_, m.launchAtLogin.get());
}

void SettingsView::refreshWrite() {
    const SettingsModel& m = *model_;
    check(*writeEnabled_, m.writeEnabled.get());
    for (int i = 0; i < writeKey_->count(); ++i) {
        const auto code = writeKey_->itemData(i).toLongLong();
        setItemEnabled(*writeKey_, i, code == WriteHotkey::none || code != m.hotkey.get());
    }
    select(*writeKey_, QVariant::fromValue<qlonglong>(m.writeHotkey.get()));
    writeKey_->setEnabled(m.writeEnabled.get());
    showText(*hotkeyMessage_, m.hotkeyMessage.get());
    pickWriteKey_->setVisible(m.writeEnabled.get() && m.writeHotkey.get() == WriteHotkey::none);
    writeCaption_->setText(
        qt(WriteGate::caption(WriteGate::provider(controller_.cloudProvider().get()))));
}

void SettingsView::refreshCleanup() {
    const SettingsModel& m = *model_;
    const CleanupEngine engine = controller_.engine().get();
    const CleanupEngine provider = controller_.cloudProvider().get();
    const OnDeviceAvailability availability = controller_.onDeviceAvailability();
    const bool onDeviceSelectable = EngineGate::selectable(CleanupEngine::onDevice, availability);
    {
        const QSignalBlocker blocker(engine_);
        engine_->clear();
        for (const CleanupEngine choice : choices(provider)) {
            engine_->addItem(qt(engineEntryLabel(choice, onDeviceSelectable)),
                             qt(rawValue(choice)));
            if (choice == CleanupEngine::onDevice) {
                setItemEnabled(*engine_, engine_->count() - 1, onDeviceSelectable);
            }
        }
        engine_->setCurrentIndex(engine_->findData(qt(rawValue(engine))));
    }
    if (QAbstractButton* button = provider_->button(static_cast<int>(provider))) {
        const QSignalBlocker blocker(provider_);
        button->setChecked(true);
    }

    showText(*engineMessage_, controller_.engineMessage().get());
    showText(*onDevice_, localModel_ != nullptr ? "" : availability.text());
    if (localModel_ != nullptr) {
        // The model matters only to the on-device engine.
        cleanupForm_->setRowVisible(localModel_, engine == CleanupEngine::onDevice);
    }
    showText(*disclosure_, Disclosure::caption(engine));
    if (isCloud(engine)) {
        privacy_->setText(qt("<a href=\"" + Disclosure::privacy(engine) + "\">" +
                             privacyLinkText(engine) + "</a>"));
        privacy_->setVisible(true);
        const bool confirmed = m.prefs().boolean(CloudConsent::prefKey(engine));
        showText(*notConfirmed_,
                 confirmed ? ""
                           : label(engine) +
                                 " isn't confirmed yet: dictations paste raw until you choose "
                                 "Continue.");
    } else {
        privacy_->setVisible(false);
        showText(*notConfirmed_, "");
    }

    const bool stored = m.hasKeyFor(provider);
    keyLine_->setText(qt(keyLine(provider, stored)));
    keyField_->setProvider(provider);
    keyField_->setInput(m.keyInput.get());
    keyField_->setCanRemove(stored);
    showText(*message_, m.message.get());
    const std::string& skip = controller_.lastSkip().get();
    showText(*skipLine_, skip.empty() ? "" : Report::lastSkipLine(skip));
}

void SettingsView::refreshPaste() {
    const SettingsModel& m = *model_;
    pasteLocal_->setValue(m.pasteLocal.get());
    restoreLocal_->setValue(m.restoreLocal.get());
    restoreRDP_->setValue(m.restoreRDP.get());
    // A stored "cmd" posts Ctrl+V, as the Ctrl+V entry does.
    const PasteKeys keys = m.rdpKeys.get() == PasteKeys::cmd ? PasteKeys::ctrl : m.rdpKeys.get();
    select(*rdpKeys_, qt(rawValue(keys)));
    appKeys_->setRows(m.appKeys.get());
    check(*restoreClipboardRDP_, m.restoreClipboardRDP.get());
    check(*refocusRDP_, m.refocusRDP.get());
}
