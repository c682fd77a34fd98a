// How the class library finds its objects from handles: the objects that own a handle, and the
// temporary ones that FromHandle makes for handles nobody owns. A temporary object lives until
// its handle is gone (noticed when the next temporary object is made) or until idle time.
#pragma once

#include <map>
#include <new>

using AfxSweepFn = void (*)(bool all);

// Every temporary map registers its sweep once; afx_SweepTemps runs them all, deleting the
// temporary objects whose handles are gone, or every one of them.
void afx_RegisterTempSweep(AfxSweepFn sweep);
void afx_SweepTemps(bool all);

// The temporary objects of one class T. `Alive` tells a live handle, `Set` gives a new object its
// handle and `Release` takes it back before the object is deleted (so the handle survives).
template <class T, bool (*Alive)(void*), void (*Set)(T*, void*), void (*Release)(T*)>
class AfxTempMap {
  public:
    static T* get(void* handle) {
        auto& objects = map();
        auto it = objects.find(handle);
        if (it != objects.end()) return it->second;
        afx_SweepTemps(false);
        T* object = new (std::nothrow) T;
        if (!object) return nullptr;
        Set(object, handle);
        try {
            objects.emplace(handle, object);
        } catch (const std::bad_alloc&) {
            Release(object);
            delete object;
            return nullptr;
        }
        return object;
    }

  private:
    // Destroyed with the module: the temporary objects still there go with it.
    struct Objects : std::map<void*, T*> {
        Objects() { afx_RegisterTempSweep(&sweep); }
        ~Objects() {
            for (auto& [handle, object] : *this) {
                Release(object);
                delete object;
            }
        }
    };
    static Objects& map() {
        static Objects objects;
        return objects;
    }
    static void sweep(bool all) {
        auto& objects = map();
        for (auto it = objects.begin(); it != objects.end();) {
            if (all || !Alive(it->first)) {
                Release(it->second);
                delete it->second;
                it = objects.erase(it);
            } else {
                ++it;
            }
        }
    }
};

// The objects that own handles, by handle.
template <class T>
class AfxPermanentMap {
  public:
    static T* find(const void* handle) {
        auto& objects = map();
        auto it = objects.find(handle);
        return it == objects.end() ? nullptr : it->second;
    }
    static bool add(const void* handle, T* object) {
        try {
            return map().emplace(handle, object).second;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    static void remove(const void* handle) { map().erase(handle); }

  private:
    static std::map<const void*, T*>& map() {
        static std::map<const void*, T*> objects;
        return objects;
    }
};
