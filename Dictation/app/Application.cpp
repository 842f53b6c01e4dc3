#include "Dictation/app/Application.h"

#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>

#include <QApplication>

#include "Dictation/app/DesktopBackends.h"
#include "Dictation/app/LocalCleanup.h"
#include "Dictation/app/QtAppWindows.h"
#include "Dictation/app/QtStartupWindows.h"
#include "Dictation/app/QtThisApplication.h"
#include "Dictation/app/SpeechDevice.h"
#include "Dictation/app/StoreModelSource.h"
#include "Dictation/audio/Recorder.h"
#include "Dictation/base/BuildInfo.h"
#include "Dictation/base/Log.h"
#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/cleanup/AppCleanupProviders.h"
#include "Dictation/cleanup/CloudContext.h"
#include "Dictation/cleanup/HttpClient.h"
#include "Dictation/cleanup/OnDeviceCleanup.h"
#include "Dictation/cleanup/OnDeviceServiceAdapter.h"
#include "Dictation/controller/DictationController.h"
#include "Dictation/controller/Startup.h"
#include "Dictation/hotkeys/Hotkey.h"
#include "Dictation/keys/APIKeyStore.h"
#include "Dictation/keys/APIKeyStoreCache.h"
#include "Dictation/paste/SystemPaster.h"
#include "Dictation/platform/KeyboardTap.h"
#include "Dictation/platform/Permissions.h"
#include "Dictation/platform/Workspace.h"
#include "Dictation/platform/linux/CanberraSounds.h"
#include "Dictation/platform/linux/LogindWake.h"
#include "Dictation/platform/linux/OwnKeyPosts.h"
#include "Dictation/platform/linux/PulseAudioInput.h"
#include "Dictation/platform/linux/SecretServiceStore.h"
#include "Dictation/settings/VocabularyModel.h"
#include "Dictation/speech/ModelStore.h"
#include "Dictation/speech/StoredModelPreferences.h"
#include "Dictation/speech/Whisper.h"
#include "Dictation/views/AddTermView.h"
#include "DictationKit/EngineGate.h"
#include "DictationKit/Observable.h"

namespace {

// Where the "settings pages" of the permissions lead: the README's permissions section, as
// installed, else in the source tree this program was built from.
std::string permissionsHelpURL() {
    const std::filesystem::path installed = TALVEX_INSTALLED_README;
    const std::filesystem::path source = TALVEX_SOURCE_README;
    const auto& readme = std::filesystem::exists(installed) ? installed : source;
    return "file://" + readme.string() + "#permissions";
}

// The model store's configuration: the environment's overrides, and the device for the default.
ModelStore::Config modelConfig(const SpeechDevice& device) {
    ModelStore::Config config = ModelStore::Config::fromEnvironment();
    config.gpuFound = device.gpuFound;
    return config;
}

}  // namespace

// Every real piece of the running application, in the order they are made (and the reverse
// order they go).
struct Application::Parts {
    Parts(QtMainQueue& main, WindowRegistry& registry, const PlatformBackends::Choices& choices)
        : prefs(PreferenceStore::standard()),
          // The GPU devices start up on their own thread while the rest is made here.
          deviceProbe(std::async(std::launch::async,
                                 [&prefs = prefs] { return SpeechDevice::detect(prefs); })),
          thisApplication(std::make_shared<QtThisApplication>(main, registry)),
          alerts(main, *thisApplication),
          ownPosts(std::make_shared<OwnKeyPosts>(main.clock())),
          desktop(DesktopBackends::make(choices, main, ownPosts, permissionsHelpURL())),
          workspace(desktop.workspace),
          permissions(desktop.permissions),
          taps(*desktop.taps),
          paster(std::make_shared<SystemPaster>(
              PasterServices{main, prefs, desktop.pasteboard, desktop.keys, desktop.modifiers,
                             workspace, thisApplication, userInitiated,
                             std::make_shared<SerialQueue>("paste"), desktop.primary})),
          recorder(std::make_shared<Recorder>(std::make_shared<PulseAudioInput>())),
          sounds(std::make_shared<CanberraSounds>()),
          wake(std::make_shared<LogindWake>(main)),
          keys(APIKeyStore::make({std::make_shared<SecretServiceStore>(), BuildInfo::appId, &main,
                                  userInitiated.get()})),
          keyCache(std::make_shared<APIKeyStoreCache>(*keys)),
          http(*userInitiated),
          transport(*userInitiated),
          cloud{*userInitiated, http, transport, anthropicEndpointFromEnvironment(),
                openaiEndpointFromEnvironment()},
          modelPrefs(prefs),
          localCleanup(std::make_shared<LocalCleanup>(
              CleanupModelCatalog::Config::fromEnvironment(), ModelStore::defaultFolder(), prefs,
              modelPrefs, main.clock(), device.devices.threads.transcription,
              device.devices.choice().gpu)),
          onDeviceRuntime(localCleanup->model(), *userInitiated, utility, main.clock()),
          onDevice(std::make_shared<OnDeviceServiceAdapter>(onDeviceRuntime)),
          providers(std::make_shared<AppCleanupProviders>(*keyCache, cloud, onDeviceRuntime)),
          models(modelConfig(device), modelPrefs, main.clock()) {
        models.removeLeftovers();
    }

    PreferenceStore& prefs;
    std::future<SpeechDevice> deviceProbe;
    std::shared_ptr<ThreadPool> userInitiated = std::make_shared<ThreadPool>("user-initiated", 4);
    ThreadPool utility{"utility", 1};
    std::shared_ptr<TaskQueue> whisperQueue = std::make_shared<SerialQueue>("whisper");
    std::shared_ptr<QtThisApplication> thisApplication;
    QtAlerts alerts;
    std::shared_ptr<OwnKeyPosts> ownPosts;
    DesktopBackends desktop;
    std::shared_ptr<Workspace> workspace;
    std::shared_ptr<Permissions> permissions;
    KeyboardTaps& taps;
    std::shared_ptr<SystemPaster> paster;
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<CanberraSounds> sounds;
    std::shared_ptr<LogindWake> wake;
    std::shared_ptr<APIKeyStore> keys;
    std::shared_ptr<APIKeyStoreCache> keyCache;
    HttpClient http;
    CurlTransport transport;
    CloudContext cloud;
    SpeechDevice device = deviceProbe.get();
    StoredModelPreferences modelPrefs;
    std::shared_ptr<LocalCleanup> localCleanup;
    OnDeviceRuntime onDeviceRuntime;
    std::shared_ptr<OnDeviceServiceAdapter> onDevice;
    std::shared_ptr<AppCleanupProviders> providers;
    ModelStore models;
    std::shared_ptr<QtAppWindows> appWindows;
    std::shared_ptr<DictationController> app;
    std::shared_ptr<Startup> startup;
};

Application::Application(ApplicationViews views, const PlatformBackends::Choices& choices)
    : views_(std::move(views)),
      tray_([this](const MenuAction& action) {
          // After the menu has closed, outside the menu's own signal.
          main_.async([this, action] { act(action); });
      }),
      parts_(std::make_unique<Parts>(main_, registry_, choices)) {
    Parts& p = *parts_;
    p.appWindows =
        std::make_shared<QtAppWindows>(p.alerts, *p.onDevice, [this] { openPermissions(); });
    p.app = DictationController::create(
        {main_, p.prefs, std::make_shared<Hotkey>(p.prefs, p.taps, main_),
         std::make_shared<Hotkey>(effectiveWriteKeyCode(p.prefs), p.taps, main_), p.recorder,
         p.whisperQueue, views_.livePreview(main_, p.prefs, tray_), p.paster, p.permissions,
         p.workspace, p.sounds, p.appWindows, p.keyCache, p.onDevice, p.providers});

    QtStartupWindows::Views windowViews{
        [this](CleanupEngine engine) { return views_.firstRunKey(*context_, engine); },
        [this] { return views_.hotkeys(*context_); },
        [this] { return views_.permissions(*context_); }};
    p.startup = Startup::create(
        {p.app, p.keys, p.thisApplication, p.wake,
         std::make_shared<QtStartupWindows>(registry_, p.alerts, std::move(windowViews)),
         std::make_shared<StoreModelSource>(p.models),
         std::make_shared<WhisperLoader>(p.device.devices), *p.userInitiated});
    p.appWindows->setStartup(p.startup);

    context_ = std::make_unique<AppContext>(
        AppContext{main_, p.prefs, registry_, *p.userInitiated, p.app, p.startup, p.keys, p.models,
                   p.permissions, p.workspace, p.thisApplication, p.alerts, p.localCleanup,
                   PlatformBackends::hotkeyNote(choices)});
    statusTrace_ = StatusTrace::fromEnvironment(p.app->status);
    watchController();
    // The local model is loaded (on its own worker) while on-device is the engine: now when it
    // is, and whenever it is chosen.
    const auto loadWhenOnDevice = [this](CleanupEngine engine) {
        if (engine == CleanupEngine::onDevice) {
            parts_->localCleanup->loadIfNeeded();
        }
    };
    loadWhenOnDevice(p.app->engine.get());
    controllerWatches_.push_back(p.app->engine.subscribe(loadWhenOnDevice));
    refresh();
}

Application::~Application() {
    statusTrace_.reset();
    controllerWatches_.clear();
}

int Application::run() {
    tray_.show();
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [this] {
        parts_->startup->terminate();
        EventLog::shared().flush();
    });
    main_.async([this] { parts_->startup->launch(); });
    return QApplication::exec();
}

MenuState Application::menuState() const {
    const DictationController& app = *parts_->app;
    MenuState state;
    state.status = app.status.get();
    state.downloadFailed = parts_->startup->modelLoading().downloadFailed();
    state.lastWasCleaned = app.lastWasCleaned.get();
    state.lastSkip = app.lastSkip.get();
    state.engine = app.engine.get();
    state.cloudProvider = app.cloudProvider.get();
    // Resolved afresh each time the rows are built.
    state.onDeviceSelectable =
        EngineGate::selectable(CleanupEngine::onDevice, parts_->onDevice->availability());
    state.appName = applicationName();
    state.pasteKeysApp = app.pasteKeysApp.get();
    return state;
}

void Application::act(const MenuAction& action) {
    Parts& p = *parts_;
    switch (action.kind) {
        case MenuAction::Kind::none:
            break;
        case MenuAction::Kind::openMicrophoneSettings:
            p.permissions->openSettings(PermissionPage::microphone);
            break;
        case MenuAction::Kind::retryDownload:
            p.startup->modelLoading().retryDownload();
            break;
        case MenuAction::Kind::chooseEngine:
            p.startup->engineChoice().setEngine(action.engine);
            break;
        case MenuAction::Kind::pasteRawInstead:
            p.app->pasteRawInstead();
            break;
        case MenuAction::Kind::reportProblem:
            if (views_.reportProblem) {
                views_.reportProblem(*context_);
            }
            break;
        case MenuAction::Kind::addToVocabulary:
            openAddToVocabulary();
            break;
        case MenuAction::Kind::openSettings:
            openSettings();
            break;
        case MenuAction::Kind::openPermissions:
            openPermissions();
            break;
        case MenuAction::Kind::openLog:
            p.workspace->open(logFileURL().string());
            break;
        case MenuAction::Kind::quit:
            QApplication::quit();
            break;
    }
    // A refused choice leaves the fields as they were: the picker shows the engine again.
    refresh(true);
}

bool Application::trigger(const Trigger::Request& request) {
    DictationController& app = *parts_->app;
    Hotkey& key = request.key == Trigger::Key::write ? *app.writeHotkey : *app.hotkey;
    if (Trigger::releaseFirst(request.action, key.isDown(), app.isRecording.get())) {
        key.trigger(Trigger::Action::release);
    }
    return key.trigger(request.action);
}

void Application::openSettings() {
    registry_.openWindow("settings", applicationName() + " Settings",
                         [this] { return views_.settings(*context_); });
}

void Application::openAddToVocabulary() {
    registry_.openWindow("addToVocabulary", "Add to Vocabulary", [this] {
        return std::make_unique<AddTermView>(
            VocabularyModel::create(context_->prefs, context_->main),
            [this] { registry_.closeWindow("addToVocabulary"); });
    });
}

void Application::openPermissions() {
    registry_.openWindow("permissions", applicationName() + " Permissions",
                         [this] { return views_.permissions(*context_); });
}

void Application::watchController() {
    DictationController& app = *parts_->app;
    const auto text = [this](const std::string&) { scheduleRefresh(); };
    const auto flag = [this](bool) { scheduleRefresh(); };
    const auto engine = [this](CleanupEngine) { scheduleRefresh(); };
    controllerWatches_.push_back(
        app.status.subscribe([this](const Status&) { scheduleRefresh(); }));
    for (Observable<std::string>* field : {&app.notice, &app.lastSkip, &app.pasteKeysApp}) {
        controllerWatches_.push_back(field->subscribe(text));
    }
    for (Observable<bool>* field : {&app.isRecording, &app.busy, &app.lastWasCleaned}) {
        controllerWatches_.push_back(field->subscribe(flag));
    }
    for (Observable<CleanupEngine>* field : {&app.engine, &app.cloudProvider}) {
        controllerWatches_.push_back(field->subscribe(engine));
    }
}

void Application::scheduleRefresh() {
    if (refreshPending_) {
        return;
    }
    refreshPending_ = true;
    main_.async([this] {
        refreshPending_ = false;
        refresh();
    });
}

void Application::refresh(bool force) {
    const DictationController& app = *parts_->app;
    tray_.update(menuRows(menuState()),
                 menuBarIcon(app.notice.get(), app.isRecording.get(), app.busy.get()), force);
}
