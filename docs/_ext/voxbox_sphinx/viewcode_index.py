"""viewcode's index of source pages lists every module it looked at, also those whose source it could
not read (the compiled voxbox._core), and links them to pages it never writes: those are left out.
"""


def drop_modules_without_source(app):
    modules = getattr(app.env, "_viewcode_modules", {})  # viewcode's record: False where it found no source
    for name in [name for name, entry in modules.items() if entry is False]:
        del modules[name]
    return []
