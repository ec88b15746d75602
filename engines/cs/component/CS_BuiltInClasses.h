#pragma once
// The classes that the component server registers at its first start and deletes at its last
// stop, in this order. The framework's own entries come with their makers; the entries of
// classes that live in other modules (the connection, the bridge, the bridge router, the pinger,
// the browser component) receive theirs from those modules, each of which defines a
// CS_BuiltInClassRegistration, so that the framework links without them. An entry without
// maker is skipped.

class CS_Class;

class CS_BuiltInClasses {
public:
    using Maker = CS_Class* (*)();
    struct Entry {
        wchar_t const* name;
        Maker maker;
    };
    static constexpr int Count = 9;

    // The Count entries in registration order.
    static Entry const* entries();
    // Gives the entry of that name its maker (null takes it away); false for a name that is not
    // in the table.
    static bool provide(wchar_t const* name, Maker maker);
};

// Defined at namespace scope in the module that holds the class, in an object file that the
// program links: hands the maker over during static initialisation.
class CS_BuiltInClassRegistration {
public:
    CS_BuiltInClassRegistration(wchar_t const* name, CS_BuiltInClasses::Maker maker);
};

// The maker of an instantiator that is constructed with no arguments.
template <class C>
CS_Class* makeBuiltInClass()
{
    return new C();
}
