"""The rendering the shell chooses for itself, for benchmarks that run bare WebKitGTK programs beside
it: without a GPU render node it paints on the CPU into shared-memory buffers
(src/platform/gtk/renderer_workaround.cpp)."""

import os

CPU_PAINTING = {"WEBKIT_DMABUF_RENDERER_FORCE_SHM": "1", "WEBKIT_SKIA_ENABLE_CPU_RENDERING": "1",
                "GTK_OVERLAY_SCROLLING": "0"}


def has_render_node():
    """As the shell decides whether it has a GPU: a render node it may open."""
    try:
        names = os.listdir("/dev/dri")
    except OSError:
        return False
    return any(n.startswith("renderD") and os.access(os.path.join("/dev/dri", n), os.R_OK | os.W_OK) for n in names)


def shell_rendering(env):
    """env with the shell's own rendering added where there is no GPU render node (a value already set
    wins)."""
    env = dict(env)
    if not has_render_node():
        for key, value in CPU_PAINTING.items():
            env.setdefault(key, value)
    return env
