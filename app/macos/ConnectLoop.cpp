/*
 * Runs connecting, waiting and reconnecting as a state machine: each step method does one stage
 * and returns the step to run next, and run() repeats until end() has stored the result. The steps
 * pass data through the members, above all the current host, the last status, the message to show
 * and the flags for a drop and for ask mode. A first failure leads through setback() to the
 * connection dialog; a drop leads through dropped() to counted retries or to a question.
 */
#include "app/macos/ConnectLoop.h"

#include "clwdll/LocalizedMessages.h"
#include "pbr/VRpbr.h"

namespace {

// The status bits that end the loop: a message about the end was shown (0x02 is not among them),
// closed by the host, closed without an error, a wait at the end timed out.
constexpr unsigned long EndingBits = 0xE4;
constexpr unsigned long DroppedBit = 0x01;
constexpr unsigned long MessageShownBit = 0x02;
constexpr unsigned int NoTimeLimit = 0xFFFFFFFF;


constexpr unsigned long OkBox = 16;
constexpr unsigned long YesNoBox = 36;
constexpr int Yes = 6;
constexpr int Ended = 4;

std::string questionCaption()
{
    VRpbr* brander = VRpbr::getProductBrander(0);
    if (brander == nullptr)
        return "Connection Dropped";
    return std::string(brander->getString(VRpbr::FirmShortName)) + " " + brander->getString(VRpbr::ProductName);
}

} // namespace

ConnectLoop::ConnectLoop(SessionShell& shell, SessionRunner* runner, const SessionOptions& options, char** argv,
                         int argc, tagSC_ClientConnectInfo& info)
    : m_shell(shell),
      m_runner(runner),
      m_argv(argv),
      m_argc(argc),
      m_info(info),
      m_hostList(options.hostList),
      m_defaultPort(options.defaultPort),
      m_compression(options.compression),
      m_reconnectAttempts(options.reconnectAttempts)
{
}

int ConnectLoop::reconnectCounter() const
{
    return std::atomic_ref<int>(const_cast<int&>(m_reconnectCounter)).load();
}

unsigned long ConnectLoop::run()
{
    Step step = Step::Collect;
    while (step != Step::End) {
        switch (step) {
        case Step::Collect: step = collect(); break;
        case Step::Check: step = check(); break;
        case Step::Attempt: step = attempt(); break;
        case Step::Dropped: step = dropped(); break;
        case Step::Counting: step = counting(); break;
        case Step::Setback: step = setback(); break;
        case Step::Reset: step = reset(); break;
        case Step::End: break;
        }
    }
    return m_result;
}

ConnectLoop::Step ConnectLoop::end(unsigned long status)
{
    m_result = status;
    return Step::End;
}

ConnectLoop::Step ConnectLoop::collect()
{
    // In ask mode the host that dropped stays current and is tried again, so the list is left
    // alone.
    if (m_askMode)
        return Step::Attempt;
    collectHosts();
    takeNextHost();
    return Step::Check;
}

void ConnectLoop::collectHosts()
{
    m_hosts.collect(m_hostList, m_defaultPort);
    m_severalHosts = m_hosts.severalHosts();
}

void ConnectLoop::takeNextHost()
{
    m_hosts.next(m_currentHost, m_currentPort);
}

ConnectLoop::Step ConnectLoop::check()
{
    if (m_askMode)
        return Step::Attempt;
    const bool several = m_severalHosts;
    if (m_currentHost == nullptr && several) {
        m_messageId = IDS_CONNECTION_FAILED_MULTI;
        m_contactId = IDS_CONTACT;
        return Step::Setback;
    }
    if (m_currentHost == nullptr || m_currentHost[0] == '\0') {
        if (several) {
            takeNextHost();
            return Step::Check;
        }
        // With no host given, setback() shows no box for this message until the dialog has been
        // used, so a bare start goes straight to the dialog.
        m_messageId = IDS_SERVER_SPCFR_MISSING;
        m_contactId = IDS_CONTACT;
        return Step::Setback;
    }
    return Step::Attempt;
}

ConnectLoop::Step ConnectLoop::attempt()
{
    if (m_runner == nullptr) {
        m_shell.say("Terminating session because the session instantiator is not in the map.");
        m_lastStatus = Ended;
        return end(Ended);
    }
    const bool quietClose = m_severalHosts || reconnectCounter() > 0;
    m_lastStatus = m_runner->run(m_currentHost != nullptr ? m_currentHost : "", m_currentPort, m_compression, m_argv,
                                 m_argc, &m_info, quietClose, NoTimeLimit);
    // Looked at before the drop bit: a status of 0x05 has both, 0x05 & 0xE4 gives 0x04, and the
    // loop ends without a reconnect.
    if (m_lastStatus & EndingBits)
        return end(m_lastStatus);
    m_boxType = OkBox;
    if (m_lastStatus & DroppedBit) {
        m_dropped = true;
        if (m_reconnectAttempts != 0) {
            std::atomic_ref<int>(m_reconnectCounter).store(0);
        } else {
            // The user is asked before every further attempt, and "Yes" retries the host that
            // dropped: the rest of the list is not walked any more.
            m_severalHosts = false;
            m_askMode = true;
        }
        return Step::Dropped;
    }
    // A retry that failed without a new drop: the earlier flag, which only reset() clears, keeps
    // the loop on the reconnect path with the count going on.
    if (m_dropped)
        return Step::Dropped;
    if (m_severalHosts) {
        takeNextHost();
        return Step::Check;
    }
    m_dialogUsed = false;
    m_hostList.clear();
    chooseFailureMessage();
    return Step::Setback;
}

void ConnectLoop::chooseFailureMessage()
{
    m_contactId = IDS_CONTACT;
    switch (m_shell.lastError()) {
    case 23: m_messageId = IDS_VER_MISMATCH; break;
    case 25: m_messageId = IDS_SERVER_NR; break;
    case 30: m_messageId = IDS_CONNECTION_SSL_UNSUPPORTED; break;
    default:
        m_messageId = IDS_CONNECTION_FAILED;
        m_contactId = IDS_SERVER_ADDR;
        break;
    }
}

ConnectLoop::Step ConnectLoop::dropped()
{
    if (m_reconnectAttempts == 0) {
        m_messageId = IDS_CONNECTION_BROKEN_1;
        m_contactId = IDS_QUERY_TRY_TO_RECONNECT_1;
        m_boxType = YesNoBox;
        return Step::Setback;
    }
    if (m_severalHosts) {
        // The rest of the list is tried uncounted; once it runs out, it is collected again and its
        // first host goes through counting(), so one count covers one pass. The bridge target is
        // cleared because the next connection moves on along the list.
        takeNextHost();
        m_info.bridgeTarget.reset();
        if (m_currentHost != nullptr)
            return Step::Check;
        collectHosts();
        if (!m_hosts.next(m_currentHost, m_currentPort)) {
            m_shell.say("Terminating session because no hosts were specified.");
            return end(Ended);
        }
    }
    return Step::Counting;
}

// With 3 attempts the counter goes to 1 and the host is tried at once, then to 2 and 3 with a
// pause before each; at 4 the user is asked, and Yes sets it back to 1 for another round that
// again starts without a pause. As unsigned, -1 becomes 4294967295, which the count does not
// exceed.
ConnectLoop::Step ConnectLoop::counting()
{
    std::atomic_ref<int> counter(m_reconnectCounter);
    // The give-up is looked at before the count: with attempts that never run out (a negative
    // number) it is the user's only way to stop.
    const bool gaveUp = m_shell.takeGiveUp();
    if (!gaveUp) {
        if (counter.load() == 0)
            showReconnectBox("The connection to " + currentHost() + " was dropped. Trying to reconnect...");
        counter.fetch_add(1);
    }
    if (gaveUp || static_cast<unsigned int>(counter.load()) > static_cast<unsigned int>(m_reconnectAttempts)) {
        closeReconnectBox();
        if (!m_shell.ask(questionCaption(), "Failed to reconnect to " + currentHost() + ". Continue trying?")) {
            m_messageId = 0;
            closeReconnectBox();
            return end(m_lastStatus);
        }
        counter.store(1);
        showReconnectBox("Trying to reconnect to " + currentHost() + "...");
    }
    // When the pause is cut short, quitting ends the loop, while a give-up is only looked at here,
    // so that the next pass through counting() can take it and ask the user.
    if (counter.load() >= 2 && !m_shell.pause(ReconnectPause)) {
        if (m_shell.quitting()) {
            closeReconnectBox();
            return end(m_lastStatus);
        }
        if (m_shell.giveUpRaised())
            return Step::Counting;
    }
    return Step::Check;
}

ConnectLoop::Step ConnectLoop::setback()
{
    // Stands in for the answer when no box is shown: a drop whose message was already shown
    // (status 0x03) then counts as Yes in ask mode and is retried without a question.
    m_boxAnswer = m_dropped ? Yes : 1;
    const bool suppressed = (m_lastStatus & MessageShownBit) ||
                            (m_messageId == IDS_SERVER_SPCFR_MISSING && !m_dialogUsed);
    if (!suppressed) {
        const char* shownHost = m_currentHost;
        if (shownHost == nullptr)
            shownHost = m_severalHosts ? SeveralHostsName : m_hostList.c_str();
        m_boxAnswer = m_shell.setback(m_messageId, m_contactId, m_boxType, shownHost, m_currentPort, m_lastStatus);
    }
    if (m_askMode)
        return askAgain();
    m_dialogUsed = false;
    std::string address;
    bool made = true;
    const bool connect = m_shell.connectionDialog(m_argv, m_argc, address, made);
    if (!made) {
        closeReconnectBox();
        return end(m_lastStatus);
    }
    if (!connect) {
        // Cancel: the dialog has asked the program to quit; the loop ends here rather than
        // running on into the box for a missing host.
        return end(Ended);
    }
    m_dialogUsed = true;
    m_hostList.assign(address, 0, HostTable::MaxListBytes);
    return Step::Reset;
}

// Ask mode: the answer of the last box shown decides; after any message but the first question
// about the drop, the further question comes first.
ConnectLoop::Step ConnectLoop::askAgain()
{
    // The first question was itself a yes-no box, so its answer is used as it is.
    if (m_messageId != IDS_CONNECTION_BROKEN_1)
        m_boxAnswer = m_shell.setback(IDS_CONNECTION_BROKEN_2, IDS_QUERY_TRY_TO_RECONNECT_2, YesNoBox,
                                      m_currentHost != nullptr ? m_currentHost : "", m_currentPort, m_lastStatus);
    if (m_boxAnswer != Yes) {
        m_shell.say("Terminating session because the user chose not to reconnect.");
        m_lastStatus = Ended;
        closeReconnectBox();
        return end(Ended);
    }
    // The retry then sends an empty authority with the client credentials.
    m_info.authority[0] = L'\0';
    return Step::Reset;
}

// Clears what belongs to one attempt. Ask mode, the reconnect counter and the mark that the dialog
// was used stay; that mark lets setback() report an empty address taken from the dialog.
ConnectLoop::Step ConnectLoop::reset()
{
    m_messageId = IDS_CONNECTION_FAILED;
    m_contactId = 0;
    m_boxType = OkBox;
    m_lastStatus = 0;
    m_dropped = false;
    return Step::Collect;
}

void ConnectLoop::showReconnectBox(const std::string& text)
{
    // The box gets the counter's address, not its value, so it can follow the count from the main
    // thread.
    m_shell.reconnectBox(true, text, &m_reconnectCounter, m_reconnectAttempts);
}

void ConnectLoop::closeReconnectBox()
{
    m_shell.reconnectBox(false, {}, &m_reconnectCounter, m_reconnectAttempts);
}

std::string ConnectLoop::currentHost() const
{
    // A std::string must not be built from a null pointer.
    return m_currentHost != nullptr ? m_currentHost : "";
}
