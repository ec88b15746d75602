#pragma once
// Two component trees joined by a pair of memory channels. Each root stands where a
// connection stands: it owns its tree's channel and holds the peer's class versions.

#include <initializer_list>
#include <utility>

#include "cs/component/CS_Component.h"
#include "cs/component/CS_Version.h"
#include "tests/support/MemoryChannel.h"

class TestRoot : public CS_Component {
public:
    CS_RCPtr<CS_Channel*> getChannel(bool create) override;
    // A connection takes back the channel it handed out; this root keeps its one channel.
    bool releaseChannel(CS_Channel* channel) override;
    void setChannel(CS_RCPtr<CS_Channel*> const& channel) { m_channel = channel; }

private:
    CS_RCPtr<CS_Channel*> m_channel;
};

// Makes a component of class T (held), attaches it under owner with id and initializes it.
template <class T>
CS_RCPtr<T*> attachComponent(CS_RCPtr<CS_Component*> const& owner, unsigned int id, wchar_t const* localClassName,
                             wchar_t const* remoteClassName = nullptr)
{
    CS_RCPtr<T*> component(new T());
    component->onCreate(owner, id, localClassName, remoteClassName, nullptr);
    component->initialize();
    return component;
}

struct TreeSide {
    CS_RCPtr<TestRoot*> root;
    CS_RCPtr<MemoryChannel*> channel;

    CS_RCPtr<CS_Component*> owner() const { return CS_RCPtr<CS_Component*>(root); }
    // Replaces the root's map of the peer's class versions.
    void setPeerVersions(std::initializer_list<std::pair<wchar_t const*, CS_Version>> versions) const;
};

class TwoTrees {
public:
    // Each root learns the other's version of the framework's component class.
    explicit TwoTrees(CS_Version const& peerComponentVersion = CS_Version(4, 0, 3, 0), int chunk = 4096);
    ~TwoTrees();
    TwoTrees(TwoTrees const&) = delete;
    TwoTrees& operator=(TwoTrees const&) = delete;

    // A component of class T under each root with the same id.
    template <class T>
    std::pair<CS_RCPtr<T*>, CS_RCPtr<T*>> addTwins(unsigned int id, wchar_t const* className = L"Test::Twin")
    {
        return {attachComponent<T>(a.owner(), id, className), attachComponent<T>(b.owner(), id, className)};
    }

    TreeSide a;
    TreeSide b;

private:
    static TreeSide makeSide(CS_Version const& peerComponentVersion, int chunk);
};
