/*
 * Runs a chat panel whose user interface is a web page, with C++ on one side and JavaScript on the
 * other. The page reports user actions as JSON in its document title; handleSignal routes them to
 * tool calls, gateway questions or the help chat, and results return through callJs as calls to
 * page functions. The page is created on first show or by openHelp, so context that arrives before
 * it has loaded is stored and delivered by onLoadFinished. A briefing chains two steps: customer
 * data is fetched as evidence, then sent to the gateway. Help mode takes over the incoming signals
 * and uses a token to tell current replies from outdated ones.
 */
#include "AiAssistantPanel.h"

#include "AiClient.h"
#include "AiContextBridge.h"
#include "AiGatewayClient.h"
#include "BackgroundClient.h"
#include "HilfeChatClient.h"
#include "MainFrame.h"
#include "ScreenHandler.h"
#include "ThemeColors.h"
#include "ThemeManager.h"
#include "WebModule.h"
#include "WebPane.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

#include <mutex>

namespace {

// Narrow literal with non-ASCII characters, so callers convert it with QString::fromUtf8 before
// display.
const char *const noSession = "Keine aktive Sitzung \u2014 bitte ein Modul \u00f6ffnen.";

// Single-line JSON, which callJs can paste into a script as an object literal; envelopeToAnswer
// also uses it to show raw data as text.
QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A member read as a JSON string; missing or any other kind reads empty.
QString text(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

QJsonObject row(const char *label, const QString &value)
{
    return QJsonObject{{QStringLiteral("label"), QString::fromUtf8(label)}, {QStringLiteral("value"), value}};
}

// Trimmed and lower-cased so that " Abc" and "abc" count as the same form in openHelp. Two
// contexts that both lack a form compare equal as well.
QString formKey(const QJsonObject &helpContext)
{
    return text(helpContext, "form").trimmed().toLower();
}

} // namespace

AiAssistantPanel::AiAssistantPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("AiAssistantPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_aiClient = new AiClient(this);
    connect(m_aiClient, &AiClient::answerReady, this, &AiAssistantPanel::onAnswer);
    m_gateway = new AiGatewayClient(this);
    connect(m_gateway, &AiGatewayClient::briefingReady, this, &AiAssistantPanel::onBriefingReady);
    connect(m_gateway, &AiGatewayClient::briefingError, this, &AiAssistantPanel::onBriefingError);
    connect(m_gateway, &AiGatewayClient::progress, this, &AiAssistantPanel::aiSetBusy);
    m_helpClient = new HilfeChatClient(this);
    // Progress from a request that resetHelp has since superseded carries an old token and is
    // dropped, so it can't put a fresh chat into the busy state.
    connect(m_helpClient, &HilfeChatClient::progress, this, [this](int token, const QString &message) {
        if (token == m_helpToken && m_helpMode)
            callJs("aiHelpBusy", QJsonObject{{QStringLiteral("message"), message}});
    });
    connect(m_helpClient, &HilfeChatClient::answerReady, this, &AiAssistantPanel::onHelpAnswer);
    connect(m_helpClient, &HilfeChatClient::answerError, this, &AiAssistantPanel::onHelpError);

    if (ThemeManager *themes = ThemeManager::instance()) {
        // Before the page has loaded there is nothing to recolour; onLoadFinished applies the then
        // current theme itself.
        connect(themes, &ThemeManager::themeChanged, this, [this] {
            if (m_pageLoaded)
                applyTheme();
        });
    }
}

void AiAssistantPanel::ensureView()
{
    // Runs at most once, whether or not creation succeeds. Without m_viewTried, each show after a
    // failed creation would add another "unavailable" label to the layout.
    if (m_pane || m_viewTried)
        return;
    m_viewTried = true;
    m_pane = WebPane::create(this, WebPane::ClipBelowUnitRatio);
    if (!m_pane) {
        auto *missing = new QLabel(WebModule::unavailableText(), this);
        missing->setWordWrap(true);
        layout()->addWidget(missing);
        return;
    }
    layout()->addWidget(m_pane);
    // Both signals are connected before load() starts, so neither the end of loading nor an early
    // title is missed.
    connect(m_pane, &WebPane::loadFinished, this, &AiAssistantPanel::onLoadFinished);
    connect(m_pane, &WebPane::titleChanged, this, &AiAssistantPanel::onTitleChanged);
    m_pane->load(QUrl(QStringLiteral("qrc:/web/tesk_ai.html")));
}

// Null until ensureView has created a pane, and still null afterwards if the pane couldn't be
// created; callers must check.
QWebEngineView *AiAssistantPanel::view() const
{
    return m_pane ? m_pane->engineView() : nullptr;
}

void AiAssistantPanel::showEvent(QShowEvent *event)
{
    // Every module container has a panel; its page (and the web engine) waits until one is shown.
    ensureView();
    QWidget::showEvent(event);
}

// Does nothing without a pane, so the other methods can report to the page without checking for
// one.
void AiAssistantPanel::callJs(const QString &code)
{
    if (m_pane)
        m_pane->runJavaScript(code);
}

void AiAssistantPanel::callJs(const char *function, const QJsonObject &argument)
{
    // The two-argument arg() substitutes both places in one pass. Chained arg() calls would also
    // replace a "%1" that happens to occur in the JSON, for example in an answer text.
    callJs(QStringLiteral("%1(%2)").arg(QLatin1String(function), compact(argument)));
}

void AiAssistantPanel::onLoadFinished(bool ok)
{
    if (!ok)
        return;
    // Set before the calls below; from here on refreshContext, resetHelp and theme changes talk to
    // the page directly instead of leaving it to this method.
    m_pageLoaded = true;
    const qreal ratio = m_pane->devicePixelRatioF();
    if (ratio < 1.0) {
        // The shortest form that reads back to the same number, always with a decimal point as CSS
        // needs. A ratio of 0.8 gives width:calc(100vw * 0.8), and the single arg() fills both
        // places marked %1.
        const QString factor = QString::number(ratio, 'g', QLocale::FloatingPointShortest);
        callJs(QStringLiteral("document.head.insertAdjacentHTML('beforeend', '<style>html,body{overflow:hidden}"
                              "#wrap{width:calc(100vw * %1);height:calc(100vh * %1)}</style>')")
                   .arg(factor));
    }
    applyTheme();
    // Help mode wins over a stored context. The stored one is cleared once delivered, so a later
    // load doesn't send it again.
    if (m_helpMode) {
        callJs("aiHelpReset", m_helpContext);
    } else if (!m_pendingContext.isEmpty()) {
        callJs("aiSetContext", m_pendingContext);
        m_pendingContext = QJsonObject();
    }
}

// Receives the page's messages. A title such as AI:{"kind":"ask","text":"Hallo"} loses its
// three-character prefix and goes to handleSignal as an object; ordinary titles, broken JSON and
// JSON that isn't an object are ignored.
void AiAssistantPanel::onTitleChanged(const QString &title)
{
    if (!title.startsWith(QLatin1String("AI:")))
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(title.mid(3).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    handleSignal(document.object());
}

// Prefers the session last set by refreshContext or startBriefing while it is still there, then
// the last entry of the global list. Returns null if that list is empty, so callers must check.
// The lock covers just the reading of the list.
ScreenHandler *AiAssistantPanel::chooseHandler() const
{
    if (m_contextHandler)
        return m_contextHandler.data();
    std::lock_guard<std::recursive_mutex> lock(MainFrame::ql_screenhandlerMutex);
    return MainFrame::ql_screenhandler.isEmpty() ? nullptr : MainFrame::ql_screenhandler.last();
}

// Errors travel as a card with an "error" member, the same shape envelopeToAnswer gives a failed
// tool call, so the page needs one function for both.
void AiAssistantPanel::showError(const QString &message)
{
    showAnswer(QJsonObject{{QStringLiteral("error"), message}});
}

void AiAssistantPanel::handleSignal(const QJsonObject &signal)
{
    const QString kind = text(signal, "kind");
    if (m_helpMode) {
        handleHelpSignal(signal);
        return;
    }
    // Outside help mode a rating is still accepted, since it needs only the ids carried in the
    // signal. The other help signals depend on the help context and are dropped.
    if (kind.startsWith(QLatin1String("help."))) {
        if (kind == QLatin1String("help.rate"))
            handleHelpSignal(signal);
        return;
    }
    if (kind == QLatin1String("tool"))
        runTool(text(signal, "tool"), text(signal, "arg").trimmed());
    else if (kind == QLatin1String("ask"))
        askGateway(text(signal, "text").trimmed());
    // "open" names a record; opening one is not settled, so it does nothing.
}

void AiAssistantPanel::runTool(const QString &tool, const QString &arg)
{
    if (tool == QLatin1String("ai.briefing")) {
        if (ScreenHandler *handler = chooseHandler())
            startBriefing(handler);
        else
            showError(QString::fromUtf8(noSession));
        return;
    }
    QString objectType;
    QString objectKey;
    if (tool == QLatin1String("customer.get")) {
        objectType = QStringLiteral("customer");
        // The customer open in the form takes precedence over the typed argument. The context is
        // built only to read that key and isn't sent, hence the empty request id.
        const QJsonObject context = AiContextBridge::buildContext(m_contextHandler.data(), QString());
        objectKey = text(context.value(QLatin1String("object_keys")).toObject(), "nr_kunde");
        if (objectKey.isEmpty())
            objectKey = arg;
        if (objectKey.isEmpty()) {
            showError(QStringLiteral("Bitte eine Kundennummer im Feld eingeben (z. B. AS1)."));
            return;
        }
    }
    // Tools other than customer.get arrive here with empty object type and key; their argument
    // isn't used.
    ScreenHandler *handler = chooseHandler();
    if (!handler) {
        showError(QString::fromUtf8(noSession));
        return;
    }
    BackgroundClient::instance()->setScreenHandler(handler);
    aiSetBusy(QString());
    m_aiClient->callTool(tool, objectType, objectKey, handler->contextCompanyId(), handler->database(),
                         AiContextBridge::newRequestId());
}

// Sends a free question together with a newly built context of the chosen session. Of the
// gateway's signals the panel listens to briefingReady, briefingError and progress, so a result
// has to come back through those.
void AiAssistantPanel::askGateway(const QString &question)
{
    if (question.isEmpty())
        return;
    ScreenHandler *handler = chooseHandler();
    if (!handler) {
        showError(QString::fromUtf8(noSession));
        return;
    }
    const QJsonObject context = AiContextBridge::buildContext(handler, AiContextBridge::newRequestId());
    aiSetBusy(QStringLiteral("\u2026 denke nach und frage die ERP-Daten ab"));
    m_gateway->requestAnswer(context, question);
}

void AiAssistantPanel::refreshContext(ScreenHandler *handler)
{
    m_contextHandler = handler;
    QJsonObject context = AiContextBridge::buildContext(handler, AiContextBridge::newRequestId());
    const auto action = [](const char *id, const char *label) {
        return QJsonObject{{QStringLiteral("id"), QString::fromUtf8(id)}, {QStringLiteral("label"), QString::fromUtf8(label)}};
    };
    context.insert(QStringLiteral("actions"), QJsonArray{action("system.context", "Kontext anzeigen"),
                                                         action("ai.briefing", "Analysiere diesen Kunden"),
                                                         action("customer.get", "Kunde erkl\u00e4ren")});
    // While the page is still loading only the newest context is kept; each further call
    // overwrites the stored one.
    if (m_pageLoaded)
        callJs("aiSetContext", context);
    else
        m_pendingContext = context;
}

void AiAssistantPanel::startBriefing(ScreenHandler *handler)
{
    // Makes this session the one chooseHandler prefers from now on, even if it was picked from the
    // global list.
    m_contextHandler = handler;
    m_briefingPending.clear();
    m_briefingEvidence = QJsonArray();
    // Kept as a member because onAnswer passes it to requestBriefing later; the analysis thus
    // refers to the session as it was at the start, even if the form changes meanwhile.
    m_briefingContext = AiContextBridge::buildContext(handler, AiContextBridge::newRequestId());
    const QString number = text(m_briefingContext.value(QLatin1String("object_keys")).toObject(), "nr_kunde");
    if (number.isEmpty()) {
        showError(QStringLiteral("Kein Kunde im Formular erkannt."));
        return;
    }
    BackgroundClient::instance()->setScreenHandler(handler);
    aiSetBusy(QStringLiteral("\u2026 sammle Kundendaten"));
    const QString id = AiContextBridge::newRequestId();
    // The id is registered before the call, so onAnswer recognises the reply as briefing evidence
    // however quickly it arrives.
    m_briefingPending.insert(id);
    m_aiClient->callTool(QStringLiteral("customer.get"), QStringLiteral("customer"), number,
                         handler ? handler->contextCompanyId() : QString(), handler ? handler->database() : QString(), id);
}

// Separates two kinds of reply by request id: an id that isn't pending belongs to a plain tool
// call and is shown at once as a card. A pending one is collected as evidence, whatever its
// status, and the gateway is asked when the last pending id is gone.
void AiAssistantPanel::onAnswer(QString requestId, QJsonObject envelope)
{
    if (!m_briefingPending.remove(requestId)) {
        showAnswer(envelopeToAnswer(envelope));
        return;
    }
    m_briefingEvidence.append(QJsonObject{{QStringLiteral("tool"), envelope.value(QLatin1String("tool"))},
                                          {QStringLiteral("envelope"), envelope}});
    if (!m_briefingPending.isEmpty())
        return;
    aiSetBusy(QStringLiteral("\u2026 erstelle Analyse"));
    m_gateway->requestBriefing(m_briefingContext, m_briefingEvidence);
}

// Turns a tool's reply into the card the page shows. Any status other than "ok" yields a card with
// nothing but an error text, using a general sentence when the reply has no message string. Tools
// without a layout of their own show their data as raw JSON.
QJsonObject AiAssistantPanel::envelopeToAnswer(const QJsonObject &envelope)
{
    QJsonObject card;
    if (text(envelope, "status") != QLatin1String("ok")) {
        const QJsonValue message = envelope.value(QLatin1String("error")).toObject().value(QLatin1String("message"));
        card.insert(QStringLiteral("error"),
                    message.isString() ? message.toString() : QStringLiteral("Die Anfrage war nicht m\u00f6glich."));
        return card;
    }
    const QString tool = text(envelope, "tool");
    const QJsonObject data = envelope.value(QLatin1String("data")).toObject();
    const QJsonArray evidence = envelope.value(QLatin1String("evidence")).toArray();
    if (!evidence.isEmpty())
        card.insert(QStringLiteral("source"), text(evidence.first().toObject(), "source"));
    if (tool == QLatin1String("customer.get")) {
        const QJsonObject customer = data.value(QLatin1String("customer")).toObject();
        card.insert(QStringLiteral("title"), text(customer, "name").trimmed());
        // JSON null means not blocked and shows "nein". A missing member is undefined rather than
        // null, so it shows an empty value.
        const QJsonValue blocked = customer.value(QLatin1String("blocked_code"));
        card.insert(QStringLiteral("rows"),
                    QJsonArray{row("Kunde", text(customer, "customer_id")), row("Ort", text(customer, "city")),
                               row("Land", text(customer, "country_id")),
                               row("Vertreter", text(customer, "representative_id")),
                               row("Gesperrt", blocked.isNull() ? QStringLiteral("nein") : blocked.toString())});
        card.insert(QStringLiteral("actions"),
                    QJsonArray{QJsonObject{{QStringLiteral("label"), QStringLiteral("Kunde \u00f6ffnen")},
                                           {QStringLiteral("object_type"), QStringLiteral("customer")},
                                           {QStringLiteral("object_key"), text(customer, "customer_id")}}});
    } else if (tool == QLatin1String("system.context")) {
        const QJsonObject scope = data.value(QLatin1String("effective_scope")).toObject();
        card.insert(QStringLiteral("title"), QStringLiteral("Sitzungskontext"));
        card.insert(QStringLiteral("rows"), QJsonArray{row("Datenbank", text(scope, "database")),
                                                       row("Firma", text(scope, "firma")),
                                                       row("Benutzer", text(scope, "user_id"))});
    } else {
        card.insert(QStringLiteral("title"), tool);
        card.insert(QStringLiteral("text"), compact(data));
    }
    return card;
}

void AiAssistantPanel::showAnswer(const QJsonObject &card)
{
    callJs("aiShowAnswer", card);
}

void AiAssistantPanel::aiSetBusy(const QString &label)
{
    if (label.isEmpty()) {
        callJs(QStringLiteral("aiSetBusy(true)"));
        return;
    }
    // The label is wrapped in an array so that the JSON writer does the quoting, then the brackets
    // are cut off: a"b becomes ["a\"b"] and finally "a\"b", a valid JavaScript string literal.
    QString literal = QString::fromUtf8(QJsonDocument(QJsonArray{label}).toJson(QJsonDocument::Compact));
    literal = literal.mid(1, literal.size() - 2);
    callJs(QStringLiteral("aiSetBusy(true,%1)").arg(literal));
}

void AiAssistantPanel::onBriefingReady(QJsonObject briefing)
{
    callJs("aiShowBriefing", briefing);
}

void AiAssistantPanel::onBriefingError(QString message)
{
    showError(message);
}

// Builds the colour set handed to the page's aiSetTheme. Dark mode takes most values from the
// application theme, while light mode uses fixed white and grey surfaces; the keys are the names
// the page receives, so renaming one here needs the same change there.
QJsonObject AiAssistantPanel::themeColours()
{
    const auto hex = [](const QColor &colour) { return colour.name(QColor::HexRgb); };
    const bool dark = ThemeColors::isDarkMode();
    const QString bg = dark ? ThemeColors::applyThemeColor(QStringLiteral("FglForm"), QStringLiteral("background-color"),
                                                           QStringLiteral("#ffffff"))
                            : QStringLiteral("#ffffff");
    const QString panel = dark ? ThemeColors::applyThemeColor(QStringLiteral("FglForm LineEdit:disabled"),
                                                              QStringLiteral("background-color"), QStringLiteral("#f7f7f7"))
                               : QStringLiteral("#f7f7f7");
    const QString foreground = dark ? QStringLiteral("#ffffff") : QStringLiteral("#000000");
    return QJsonObject{
        {QStringLiteral("bg"), bg},
        {QStringLiteral("panel"), panel},
        {QStringLiteral("frage-bg"), panel},
        {QStringLiteral("frage-text"), foreground},
        {QStringLiteral("text"), foreground},
        {QStringLiteral("line"), QStringLiteral("#afafaf")},
        {QStringLiteral("input-bg"), dark ? hex(ThemeColors::inputFieldBackground()) : QStringLiteral("#ffffff")},
        {QStringLiteral("code-bg"), bg},
        {QStringLiteral("muted"), dark ? hex(ThemeColors::textColor().darker(130)) : hex(ThemeColors::textColorDisabled())},
        {QStringLiteral("accent"), dark ? QStringLiteral("#3794ff") : hex(ThemeColors::briselBlue())},
        {QStringLiteral("focus"), hex(ThemeColors::borderColorFocus())},
        {QStringLiteral("send-bg"), hex(ThemeColors::buttonFKey())},
        {QStringLiteral("badge"), hex(ThemeColors::buttonOkBackground())},
        {QStringLiteral("badge-text"), dark ? QStringLiteral("#c9e3b0") : hex(ThemeColors::buttonOk().darker(160))},
        {QStringLiteral("warn-bg"), hex(ThemeColors::buttonCancelBackground())},
        {QStringLiteral("warn-text"), dark ? QStringLiteral("#e3c9a0") : hex(ThemeColors::buttonCancel())},
    };
}

QList<int> AiAssistantPanel::openingSplit(int total)
{
    // Below the limit the panel has a fixed 340, above it a quarter of the total. The change is
    // smooth, as 1364 / 4 is 341. A total of 1000 gives {660, 340} and 2000 gives {1500, 500}; at
    // 500 the left part is held at 200, so the two add up to more than the total.
    const int panel = total <= 1363 ? 340 : total / 4;
    return {qMax(200, total - panel), panel};
}

void AiAssistantPanel::applyTheme()
{
    // The pane's own background gets the same colour as the page, so areas the page doesn't paint
    // match it. Callers make sure the page has loaded.
    const QJsonObject colours = themeColours();
    if (m_pane)
        m_pane->setPageBackground(QColor(colours.value(QLatin1String("bg")).toString()));
    callJs("aiSetTheme", colours);
}

// ---- help chat ----

void AiAssistantPanel::openHelp(ScreenHandler *handler, QJsonObject helpContext)
{
    // Both comparisons need the previous handler and context, so they come before the members are
    // overwritten. The chat goes on only for the same live session and the same form; a null
    // handler always starts a new one.
    const bool sameHandler = handler && m_helpHandler && m_helpHandler.data() == handler;
    const bool goesOn = m_helpMode && sameHandler && formKey(helpContext) == formKey(m_helpContext);
    if (handler && !sameHandler) {
        // Just one session is watched at a time; otherwise the end of an earlier session would
        // wipe the chat of the current one.
        disconnect(m_helpHandlerWatch);
        m_helpHandlerWatch = connect(handler, &QObject::destroyed, this, [this] {
            if (m_helpMode)
                resetHelp();
        });
    }
    ensureView();
    m_helpMode = true;
    m_helpHandler = handler;
    // Stored before resetHelp, which sends this context to the page, or leaves it for
    // onLoadFinished if the page isn't ready.
    m_helpContext = helpContext;
    if (goesOn)
        callJs("aiHelpContext", m_helpContext);
    else
        resetHelp();
}

void AiAssistantPanel::resetHelp()
{
    // Raising the token makes replies to earlier questions fail the check in onHelpAnswer and
    // onHelpError, even if one is already on its way when abort() is called.
    ++m_helpToken;
    m_helpClient->abort();
    m_helpHistory = QJsonArray();
    m_helpQuestion.clear();
    if (m_pageLoaded)
        callJs("aiHelpReset", m_helpContext);
}

// Adds the documentation address to a help context opened with F10 and ignores it for others. The
// page isn't told; the address goes out with the next question.
void AiAssistantPanel::setHelpDoku(QString url)
{
    if (!m_helpMode || text(m_helpContext, "taste") != QLatin1String("F10"))
        return;
    m_helpContext.insert(QStringLiteral("doku"), url);
}

void AiAssistantPanel::handleHelpSignal(const QJsonObject &signal)
{
    const QString kind = text(signal, "kind");
    if (kind == QLatin1String("help.ask")) {
        const QString question = text(signal, "text").trimmed();
        // One question at a time: m_helpQuestion stays filled until an answer, an error or a reset
        // clears it, and further questions are ignored until then.
        if (question.isEmpty() || !m_helpQuestion.isEmpty())
            return;
        m_helpQuestion = question;
        m_helpClient->ask(m_helpContext, m_helpHistory, question, m_helpToken);
    } else if (kind == QLatin1String("help.rate")) {
        // Only "hoch" counts as a positive rating; a missing or different value is passed on as
        // negative.
        m_helpClient->rate(text(signal, "antwort_id"), text(signal, "daumen") == QLatin1String("hoch"),
                           text(signal, "kommentar"));
    } else if (kind == QLatin1String("help.source")) {
        // A missing, textual or fractional number reads as 0 and opens nothing; page numbers start
        // at 1.
        const int number = signal.value(QLatin1String("nr")).toInt(0);
        if (number > 0)
            emit helpPageRequested(HilfeChatClient::pageUrl(text(m_helpContext, "lang"), number, text(signal, "anker")));
    } else if (kind == QLatin1String("help.close")) {
        emit closeRequested();
    }
}

void AiAssistantPanel::onHelpAnswer(int token, const QJsonObject &done)
{
    if (token != m_helpToken || !m_helpMode)
        return;
    // The pair is stored before m_helpQuestion is cleared, as that member holds the only copy of
    // the question. History therefore contains answered questions only.
    m_helpHistory.append(QJsonObject{{QStringLiteral("frage"), m_helpQuestion},
                                     {QStringLiteral("antwort"), text(done, "antwort")}});
    // Keeps the ten latest exchanges by dropping the oldest, which bounds what each further
    // question sends along.
    while (m_helpHistory.size() > 10)
        m_helpHistory.removeFirst();
    m_helpQuestion.clear();
    callJs("aiHelpAnswer", done);
}

void AiAssistantPanel::onHelpError(int token, const QString &message)
{
    if (token != m_helpToken || !m_helpMode)
        return;
    // Frees the chat for the next question; the failed one doesn't enter the history.
    m_helpQuestion.clear();
    callJs("aiHelpError", QJsonObject{{QStringLiteral("message"), message}});
}
