#pragma once
// The path of a component relative to a channel's owner: the ids from the owner's child
// down to the component, at most ten of them.

struct CS_ComponentAddress {
    static constexpr int MaxDepth = 10;

    int count = 0;                        // ids in use; 0 names the owner itself
    unsigned int ids[MaxDepth] = {};
};
