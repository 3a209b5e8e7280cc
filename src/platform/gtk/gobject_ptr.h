// Owning handles for GLib objects and boxed types: one unref per reference, never by hand.
#pragma once

#include <glib-object.h>

#include <utility>

namespace tovu::gtk {

template <typename T>
class GObjectPtr {
  public:
    GObjectPtr() = default;
    // Takes over one reference that the caller owns.
    explicit GObjectPtr(T* adopted) : ptr_(adopted) {}
    static GObjectPtr ref(T* borrowed) {
        if (borrowed) g_object_ref(borrowed);
        return GObjectPtr(borrowed);
    }
    GObjectPtr(const GObjectPtr& other) : ptr_(other.ptr_) {
        if (ptr_) g_object_ref(ptr_);
    }
    GObjectPtr(GObjectPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr other) noexcept {
        std::swap(ptr_, other.ptr_);
        return *this;
    }
    ~GObjectPtr() {
        if (ptr_) g_object_unref(ptr_);
    }
    T* get() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

  private:
    T* ptr_ = nullptr;
};

// A GLib-allocated value (or one reference to a boxed type) freed with `Free`.
template <typename T, void (*Free)(T*)>
class GlibPtr {
  public:
    GlibPtr() = default;
    explicit GlibPtr(T* adopted) : ptr_(adopted) {}
    GlibPtr(const GlibPtr&) = delete;
    GlibPtr& operator=(const GlibPtr&) = delete;
    GlibPtr(GlibPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    GlibPtr& operator=(GlibPtr&& other) noexcept {
        reset(std::exchange(other.ptr_, nullptr));
        return *this;
    }
    ~GlibPtr() { reset(); }
    T* get() const { return ptr_; }
    // For an out-parameter; the handle must be empty.
    T** out() { return &ptr_; }
    void reset(T* adopted = nullptr) {
        if (ptr_) Free(ptr_);
        ptr_ = adopted;
    }
    T* release() { return std::exchange(ptr_, nullptr); }
    explicit operator bool() const { return ptr_ != nullptr; }

  private:
    T* ptr_ = nullptr;
};

inline void free_gchar(gchar* p) {
    g_free(p);
}
using GCharPtr = GlibPtr<gchar, free_gchar>;
using GErrorPtr = GlibPtr<GError, g_error_free>;
using GBytesPtr = GlibPtr<GBytes, g_bytes_unref>;

}  // namespace tovu::gtk
