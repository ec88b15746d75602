#pragma once
// Decides, per pair of bridge routers and data type, whether a relayed transfer is allowed. The
// default filter allows every transfer between two routers; the open flag only says whether the
// filter counts among a router's enabled listeners.

class CS_BridgeRouter;

class CS_DataFilter {
public:
    CS_DataFilter() = default;
    virtual ~CS_DataFilter() = default;
    CS_DataFilter(CS_DataFilter const&) = delete;
    CS_DataFilter& operator=(CS_DataFilter const&) = delete;

    // True exactly when both routers are given; the data type and the open flag are not looked at.
    virtual bool isAllowedTransfer(CS_BridgeRouter const* source, CS_BridgeRouter const* target, int dataType);
    virtual bool isOpen() const;
    virtual void setOpen(bool open);

private:
    bool m_open = true;
};
