/*
 * Holds plain constant tables of class name and slot signature, grouped by the part of the engine
 * that makes the calls, and one outer list that strings the groups together. A reader walks the
 * outer list, then each group, and looks the signature up in the meta-object of the named class.
 * Nothing here performs a call or registers a slot, so adding an entry does not make a slot
 * callable; it only puts the slot under the check. The order of entries carries no meaning, and
 * the tables are `inline constexpr`, so the header can be included in several places without
 * duplicate definitions.
 */
#pragma once

#include <initializer_list>

// Every slot the protocol engine reaches by name (QMetaObject::invokeMethod, SLOT() strings),
// as normalized signatures with the class that must declare them. tst_slotcontract checks each
// entry against the target's meta-object and that every name invoked in protocol/ is listed
// here, so a renamed slot or changed argument type fails a test instead of a silent warning
// at run time.
namespace InvokedSlots {

// One expected slot, filled by position as {target, signature}. Both members are `const char *`,
// so an entry with the two swapped compiles and shows up only when it is looked up. The struct
// does not own its strings; the entries point at literals, which live as long as the program, so a
// Slot can be copied freely. The same pair may stand in more than one group: {"ScreenHandler",
// "stopProtocolTimer()"} is in both sessionTransport and legacyDispatcher, because each group
// lists what its own part calls. Code that counts slots or needs them unique has to remove such
// repeats itself.
struct Slot
{
    // A string and not a type, so this header needs no include of the classes it names, from the
    // window classes down to the sockets. The compiler therefore cannot notice a renamed class;
    // the text has to be changed along with it. For a class inside a namespace, the meta-object's
    // name includes the namespace.
    const char *target;    // class name as in its meta-object
    // Normalizing drops spaces, argument names and the `const` and `&` of a const reference:
    // setFieldEnabled(const QString &field, bool enable, bool focus, int attribute) is written
    // "setFieldEnabled(QString,bool,bool,int)". The lookup compares text, so a single space after
    // a comma is enough to miss the slot. The return type is not part of it. Overloads are
    // separate slots and need an entry each, as with setFormOpts(QString,bool,int) and
    // setFormOpts(QString,QString,int), or setFieldFocus with and without its argument; changing
    // one overload leaves the entry of the other valid.
    const char *signature; // QMetaObject::normalizedSignature form
};

// ---- session and transport ----
inline constexpr std::initializer_list<Slot> sessionTransport = {
    {"ScreenHandler", "stopProtocolTimer()"},
    {"MainFrame", "debugClose()"},
    {"SSHTunnel", "sendData(QString)"},
    {"ProtocolHandler", "fglFormResponse(QString)"},
    {"DebugWindow", "debugOut(QString)"},
    {"DebugWindow", "backwardsearch()"},
    {"DebugWindow", "forwardsearch()"},
    {"DebugWindow", "clear()"},
    {"ClientSocket", "readClient()"},
    {"ClientTcp", "clientReturn(QString)"},
    {"ClientTcp", "socketDisconnected()"},
};

// ---- parser adapter and element readers ----
inline constexpr std::initializer_list<Slot> parserAdapter = {
    // DesktopProtocolAdapter
    {"ScreenHandler", "createWindow(QString,QString,int,int,int,int,QString,QString)"},
    {"ScreenHandler", "closeWindow(QString)"},
    {"ScreenHandler", "setWindowTitle(QString)"},
    {"ScreenHandler", "activeWindow(QString)"},
    {"ScreenHandler", "displayForm(QString)"},
    {"ScreenHandler", "handleAubitForm(QString,QString,bool)"},
    {"ScreenHandler", "handleAubitFormDocument(QString,QDomDocument)"},
    {"ScreenHandler", "handleXMLForm(QString,QString,bool)"},
    {"ScreenHandler", "setFieldBuffer(QStringList,QStringList,int)"},
    {"ScreenHandler", "clearFieldBuffer(QString)"},
    {"ScreenHandler", "setFieldEnabled(QString,bool,bool,int)"},
    {"ScreenHandler", "setFieldFocus(QString)"},
    {"ScreenHandler", "setFieldFocus()"},
    {"ScreenHandler", "setFieldHidden(QString,bool)"},
    {"ScreenHandler", "setAttributes(QString,QString,QString)"},
    {"ScreenHandler", "displayAt(int,int,bool,QString)"},
    {"ScreenHandler", "loadArrayValues(QStringList)"},
    {"ScreenHandler", "setArrayBuffer(int,QStringList)"},
    {"ScreenHandler", "clearDisplayArrayRows(QStringList)"},
    {"ScreenHandler", "setArrLine(int)"},
    {"ScreenHandler", "setScrLine(int)"},
    {"ScreenHandler", "setScreenRecordEnabled(QString,bool,bool)"},
    {"ScreenHandler", "createMenu(QString,QString,QString,QString)"},
    {"ScreenHandler", "createMenuButton(int,QString,QString,QStringList)"},
    {"ScreenHandler", "createMenuAction(int,QString)"},
    {"ScreenHandler", "hideOption(QString)"},
    {"ScreenHandler", "showOption(QString)"},
    {"ScreenHandler", "nextOption(QString,int)"},
    {"ScreenHandler", "displayMessage(QString)"},
    {"ScreenHandler", "displayError(QString)"},
    {"ScreenHandler", "MsgBox(QString,QString,QString,QString,QString,int)"},
    {"ScreenHandler", "setKeyLabel(QString,QString)"},
    {"ScreenHandler", "setProgramName(QString)"},
    {"ScreenHandler", "waitForEvent()"},
    {"ScreenHandler", "setEvent(QString,QString,QString)"},
    {"ScreenHandler", "setFieldOrder(QStringList)"},
    {"ScreenHandler", "createPrompt(QString,int,int,QString)"},
    {"ScreenHandler", "setFormOpts(QString,bool,int)"},
    {"ScreenHandler", "setCursorPosition(int)"},
    {"ScreenHandler", "setRuninfo(int,QString,int,bool)"},
    {"ScreenHandler", "openEmailWithTobit(QString)"},
    {"ScreenHandler", "openEmailWithAttach(QString)"},
    {"ScreenHandler", "openEmail(QString)"},
    {"ScreenHandler", "openLocalFile(QString)"},
    {"ScreenHandler", "setOptions(QString,QString)"},
    {"ScreenHandler", "handleXMLToolBar(QString)"},
    {"ScreenHandler", "handleXMLActions(QString)"},
    {"ScreenHandler", "handleXMLStyles(QString)"},
    {"ScreenHandler", "handleXMLColors(QString)"},
    {"ScreenHandler", "handleXMLStartMenu(QString)"},
    {"ScreenHandler", "sendDirect(QString)"},
    {"ScreenHandler", "checkFglformState()"},
    {"ScreenHandler", "createActionMenu()"},
    {"ScreenHandler", "setWaitCursor()"},
    {"ScreenHandler", "setWindowContext(QString,QString,QString)"},
    // element readers of the session
    {"ScreenHandler", "setFormOpts(QString,QString,int)"},
    {"ScreenHandler", "clearArrayRowsFrom(QString,int)"},
    {"ScreenHandler", "clearArrayColors(QString)"},
    {"ScreenHandler", "setArrayBuffer(int,QString,QStringList)"},
    {"ScreenHandler", "setArrayRows(ArrayRowBatch)"},
    {"ScreenHandler", "setArrayColors(int,QString,QStringList,QStringList,QString,QString)"},
    {"ScreenHandler", "setFieldBuffer(int,QString,int)"},
    {"ScreenHandler", "setEnv(QString,QString)"},
    {"ScreenHandler", "setIconForCommand(QString)"},
    {"ScreenHandler", "batchEventConsumed()"},
};

// ---- legacy dispatcher, front calls, settings sync, file transfer ----
inline constexpr std::initializer_list<Slot> legacyDispatcher = {
    // dispatcher, program start and stop, file dialog
    {"ScreenHandler", "stopProtocolTimer()"},
    {"ScreenHandler", "setProgramName(QString)"},
    {"ScreenHandler", "createWindow(QString,QString,int,int,int,int,QString,QString)"},
    {"ScreenHandler", "handleXMLStyles(QString)"},
    {"ScreenHandler", "handleXMLToolBar(QString)"},
    {"ScreenHandler", "handleXMLActions(QString)"},
    {"ScreenHandler", "handleXMLColors(QString)"},
    {"ScreenHandler", "handleXMLStartMenu(QString)"},
    {"ScreenHandler", "clearmenuCommands()"},
    {"ScreenHandler", "parseXmlFile(QDomDocument)"},
    {"ScreenHandler", "fileBrowser(QString,QString,QString,QString,QString)"},
    {"ScreenHandler", "MsgBox(QString,QString,QString,QString,QString,int)"},
    {"ScreenHandler", "displayError(QString)"},
    // front-call reply and the window, form, table, browser, dashboard and client calls
    {"ScreenHandler", "sendDirect(QString)"},
    {"ScreenHandler", "setWindowTitle(QString)"},
    {"ScreenHandler", "setElementHidden(QString,bool)"},
    {"ScreenHandler", "setNewTabName(QString,QString)"},
    {"ScreenHandler", "setAttributes(QString,QString,QString)"},
    {"ScreenHandler", "setFieldHidden(QString,bool)"},
    {"ScreenHandler", "setColumnLabel(QString,QString)"},
    {"ScreenHandler", "createBrowser()"},
    {"ScreenHandler", "setUrl(int,QUrl,bool)"},
    {"ScreenHandler", "closeBrowser(int)"},
    {"ScreenHandler", "addDashboardItem(QString,QString,QString,QString,bool,QString,QString,QString)"},
    {"ScreenHandler", "getAbonnements(QString,QString)"},
    {"ScreenHandler", "dial(QString)"},
    {"ScreenHandler", "playSound(QString)"},
    {"ScreenHandler", "openChartWindow(QString,QString)"},
    {"ScreenHandler", "createTextEditor(QString,QString,int,bool,bool)"},
    // desktop-service calls
    {"ScreenHandler", "printpdf(QString)"},
    {"ScreenHandler", "showStatusProgress(QString)"},
    {"ScreenHandler", "updateStatusProgress(int,QString)"},
    {"ScreenHandler", "hideStatusProgress()"},
    {"ScreenHandler", "openHelpUrl(QString,QString,QString)"},
    {"ScreenHandler", "openHelpEditor(QString,QString,QString,QString)"},
    {"ScreenHandler", "setClipboard(QString)"},
    {"ScreenHandler", "getOpenWithProgram(QString)"},
    {"ScreenHandler", "setInterfaceText(QString)"},
    {"ScreenHandler", "getFileBrowser(QString,QString)"},
    {"ScreenHandler", "addComboBoxItem(int,QString,QString)"},
    {"ScreenHandler", "removeComboBoxItem(int,QString)"},
    {"ScreenHandler", "clearComboBox(int)"},
    {"ScreenHandler", "getColumnNameComboBox(int)"},
    {"ScreenHandler", "getItemNameComboBox(int,int)"},
    {"ScreenHandler", "getItemTextComboBox(int,int)"},
    {"ScreenHandler", "getItemCountComboBox(int)"},
    {"ScreenHandler", "getTableNameComboBox(int)"},
    {"ScreenHandler", "getIndexOfComboBox(int,QString)"},
    {"ScreenHandler", "showOption(QString)"},
    {"ScreenHandler", "hideOption(QString)"},
    {"ScreenHandler", "createProgressWindow(int)"},
    {"ScreenHandler", "setProgressVisible(int,bool)"},
    {"ScreenHandler", "setProgressTitle(int,QString)"},
    {"ScreenHandler", "setProgressText(int,QString,int)"},
    {"ScreenHandler", "closeProgressWindow(int)"},
    {"MainFrame", "showToast(QString,int,int)"},
    {"MainFrame", "setSystemTrayMessage(QString,QString)"},
};

// A new group has to be added here as well, since a walk over this list sees only the groups it
// names. Copying an initializer_list copies a reference to its elements, not the elements, so the
// entries exist once; that is sound because the groups are namespace-scope constants whose arrays
// live as long as the program. The groups must be declared above this line, as their values are
// needed at compile time.
inline constexpr std::initializer_list<std::initializer_list<Slot>> allGroups = {
    sessionTransport, parserAdapter, legacyDispatcher,
};

} // namespace InvokedSlots
