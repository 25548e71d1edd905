"""A headless LibreOffice Calc driven through UNO (python3-uno), for the
manual checks and fixtures of this folder:

    with office_desktop("show", 2088) as desktop:
        doc = desktop.loadComponentFromURL(file_url, "_blank", 0, (prop("Hidden", True),))
"""
import contextlib
import subprocess
import time

import uno
from com.sun.star.beans import PropertyValue


def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p


@contextlib.contextmanager
def office_desktop(profile, port):
    office = subprocess.Popen(["soffice", "-env:UserInstallation=file:///tmp/quill-lo-" + profile, "--headless",
                               "--norestore", "--accept=socket,host=localhost,port=%d;urp;" % port])
    desktop = None
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        for _ in range(60):
            try:
                context = resolver.resolve("uno:socket,host=localhost,port=%d;urp;StarOffice.ComponentContext" % port)
                break
            except Exception:
                time.sleep(0.5)
        desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
        yield desktop
    finally:
        try:
            desktop.terminate()
        except Exception:
            pass
        office.wait(timeout=30)
