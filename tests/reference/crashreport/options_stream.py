#!/usr/bin/env python3
"""Writes the crash reporter's option streams into tests/data/crashreport/:
the defaults and a set with every field changed in the current layout, and
the same changed set in the older layouts 420, 421, 499 and 550, as an
independent writer of the stored format. Also writes options_expected.txt
with the report-field sets that loading the older layouts must give.

Strings: 32-bit little-endian length, bytes XORed with KEY; a single
CR-LF at the very end of a string longer than one character is dropped.
"""
import os
import struct

from default_texts import DEFAULT_TEXTS

KEY = 0x5C
MAIL_FROM = "crash-reports@quillorane.invalid"
TEMPLATE = ("<html>\r\n  <head>\r\n  </head>\r\n  <body TopMargin=10 LeftMargin=10>\r\n    <table width=\"100%\" "
            "border=\"0\">\r\n      <tr>\r\n        <td nowrap>\r\n          <font face=\"Lucida Console, Courier\" "
            "size=\"2\">\r\n            <%HTML_TAG%>\r\n          </font>\r\n        </td>\r\n      </tr>\r\n    "
            "</table>\r\n  </body>\r\n</html>")

DEFAULTS = dict(
    ReporterActive=0, ApplyFilters=1, LogFlags=0x30, AppendReportToMessage=0, WriteLogFile=1, FirstPage=0,
    FreezeDetection=0, FreezeSeconds=60, MailFrom=MAIL_FROM, MailServer="", MailServerPort=25, MailServerUser="",
    MailServerPassword="", TerminateButtonAction=2, LogCapacity=32, TerminateAfterErrors=3, MailRecipients="",
    MailSubject="", MailMode=0, ReportFields=(1 << 48) - 1, LogPath="", WebMode=0, UploadAddress="",
    UploadUser="", UploadPassword="", UploadPort=0, AttachedFileNames="", SendFlags=0x51, DialogFlags=0x18F,
    AutoCloseSeconds=0, SupportPage="", WebPageTemplate=TEMPLATE, CallStackFlags=15, BehaviourFlags=0x58,
    LeakFlags=30, RepeatAction=2, RepeatCount=10, RepeatMinutes=1, BuildFlags=1, DialogKind=2, ProxyAddress="",
    ProxyUser="", ProxyPassword="", ProxyPortNumber=8080, TrackerUser="", TrackerPassword="", TrackerAssignee="",
    TrackerProjectName="", TrackerCategoryName="", TrackerTrialId="", ArchivePassword="", Filters=[],
    MailBody="", Texts=list(DEFAULT_TEXTS), TextsLanguage="English")

CHANGED = dict(
    ReporterActive=1, ApplyFilters=0, LogFlags=0x0F, AppendReportToMessage=1, WriteLogFile=0, FirstPage=3,
    FreezeDetection=1, FreezeSeconds=45, MailFrom="me@example.org", MailServer="smtp.example.org",
    MailServerPort=587, MailServerUser="user", MailServerPassword="pw", TerminateButtonAction=1,
    LogCapacity=7, TerminateAfterErrors=5, MailRecipients="a@example.org;b@example.org",
    MailSubject="Crash in Quillorane\r\n", MailMode=3, ReportFields=0x0000A5A5F0F0, LogPath="%TEMP%/q.dlf",
    WebMode=6, UploadAddress="https://bugs.example.org/", UploadUser="up", UploadPassword="upw",
    UploadPort=8443, AttachedFileNames="a.txt;b.txt", SendFlags=0x3FF, DialogFlags=0x2F0,
    AutoCloseSeconds=30, SupportPage="https://example.org/support", WebPageTemplate="<html>\r\n</html>\r\n",
    CallStackFlags=0x0B, BehaviourFlags=0x1A5, LeakFlags=0x1F, RepeatAction=1, RepeatCount=4, RepeatMinutes=9,
    BuildFlags=0, DialogKind=3, ProxyAddress="proxy", ProxyUser="pu", ProxyPassword="pp", ProxyPortNumber=3128,
    TrackerUser="tu", TrackerPassword="tp", TrackerAssignee="ta", TrackerProjectName="tpn",
    TrackerCategoryName="tc", TrackerTrialId="tt", ArchivePassword="zip",
    Filters=[(1, "EAccessViolation", "Memory fault", 2, 4, 2, 1), (0, "EAbort", "", 0, 0, 0, 0)],
    MailBody="Body\r\nwith\r\nlines", Texts=[f"Text {i} \u00e9" for i in range(158)], TextsLanguage="Fran\u00e7ais")


def u(n, size):
    return (n & ((1 << (8 * size)) - 1)).to_bytes(size, "little")


def s(text):
    raw = text.encode("utf-8")
    if len(raw) > 1 and raw.find(b"\r\n") == len(raw) - 2:
        raw = raw[:-2]
    return struct.pack("<i", len(raw)) + bytes(b ^ KEY for b in raw)


def text_in_layout(i, v):
    if i == 20 and v < 420 or i == 19 and v < 421:
        return False
    if v < 450 and (i in (9, 10, 15, 16, 22, 23, 24, 41, 68, 81, 47, 48) or i >= 110):
        return False
    if v < 500 and (i in (25, 42, 131, 144, 145) or 72 <= i <= 77 or 84 <= i <= 91 or 98 <= i <= 104):
        return False
    if i == 41 and v < 6000 or i in (17, 18) and 500 <= v < 6000:
        return False
    old_only = {2, 21, 43, 83, 113} | set(range(11, 15)) | set(range(26, 37)) | set(range(51, 61)) | \
        set(range(105, 110)) | set(range(117, 123)) | set(range(133, 141)) | set(range(146, 158))
    return not (v < 6000 and i in old_only)


def write(o, v, extra):
    """extra: the bytes only older layouts hold."""
    b = u(o["ReporterActive"], 1) + u(o["ApplyFilters"], 1) + u(o["LogFlags"], 1)
    if v < 500:
        b += u(extra["show_dialog"], 1)
    b += u(o["AppendReportToMessage"], 1)
    if 450 <= v < 500:
        b += bytes(extra["send_bytes"])
    if v > 400:
        b += u(o["WriteLogFile"], 1) + u(o["FirstPage"], 1)
    if 403 <= v < 500:
        b += u(extra["own_look"], 1)
    if v >= 420:
        seconds = o["FreezeSeconds"] * (1000 if v < 422 else 1)
        b += u(o["FreezeDetection"], 1) + u(seconds, 4)
        if v < 6000:
            b += s(extra["freeze_message"])
    if v >= 450:
        b += s(o["MailFrom"])
    if v >= 420:
        b += s(o["MailServer"])
    if v >= 450:
        b += u(o["MailServerPort"], 2)
    if v > 420:
        b += s(o["MailServerUser"]) + s(o["MailServerPassword"]) + u(o["TerminateButtonAction"], 1)
    if v < 6000:
        b += u(extra["terminate_byte"], 1)
    b += u(o["LogCapacity"], 4) + u(o["TerminateAfterErrors"], 4)
    b += s(o["MailRecipients"]) + s(o["MailSubject"]) + u(o["MailMode"], 1)
    b += u(o["ReportFields"], 4 if v < 500 else 5 if v < 6000 else 6)
    if v < 450:
        b += u(0xEE, 1)
    b += s(o["LogPath"])
    if v >= 500:
        b += u(o["WebMode"], 1) + s(o["UploadAddress"]) + s(o["UploadUser"]) + s(o["UploadPassword"])
        b += u(o["UploadPort"], 4) + s(o["AttachedFileNames"]) + u(o["SendFlags"], 2)
        b += u(o["DialogFlags"], 1 if v < 6000 else 2) + u(o["AutoCloseSeconds"], 4)
        b += s(o["SupportPage"]) + s(o["WebPageTemplate"]) + u(o["CallStackFlags"], 1)
        b += u(o["BehaviourFlags"], 1 if v < 6000 else 2)
        if v >= 6000:
            b += u(o["LeakFlags"], 1)
        b += u(o["RepeatAction"], 1) + u(o["RepeatCount"], 4) + u(o["RepeatMinutes"], 4)
    if v >= 6000:
        b += u(o["BuildFlags"], 1) + u(o["DialogKind"], 1)
        b += s(o["ProxyAddress"]) + s(o["ProxyUser"]) + s(o["ProxyPassword"]) + u(o["ProxyPortNumber"], 2)
        for name in ("TrackerUser", "TrackerPassword", "TrackerAssignee", "TrackerProjectName",
                     "TrackerCategoryName", "TrackerTrialId", "ArchivePassword"):
            b += s(o[name])
    b += u(len(o["Filters"]), 4)
    for active, cls, msg, kind, dialog, handling, action in o["Filters"]:
        if v >= 6000:
            b += u(active, 1)
        b += s(cls) + s(msg)
        if v >= 6000:
            b += u(kind, 1) + u(dialog, 1) + u(handling, 1) + u(action, 1)
    b += s(o["MailBody"])
    for i in range(158):
        if i == 68 and v < 6000:
            b += s("skipped before 68")
        if text_in_layout(i, v):
            b += s(o["Texts"][i])
    if v >= 6000:
        b += s(o["TextsLanguage"])
    return b


def widen(fields, v):
    bits = "".join("1" if fields >> k & 1 else "0" for k in range(48))
    runs = [("11", 5), ("1", 10), ("1111", 13), ("1111", 23), ("111111", 31), ("1111111", 42)] if v < 500 else \
        [("1", 6), ("1", 10), ("1111", 13), ("1111", 23), ("111", 34), ("1", 41), ("1", 48)]
    for run, at in runs:
        bits = bits[:at - 1] + run + bits[at - 1:]
    return sum(1 << k for k in range(48) if bits[k] == "1")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    data = os.path.join(here, "..", "..", "data", "crashreport")
    old = dict(show_dialog=0, send_bytes=[1, 0, 1], own_look=1, freeze_message="Frozen (old text)",
               terminate_byte=0)
    files = {"options_defaults.bin": write(DEFAULTS, 6104, {}), "options_changed.bin": write(CHANGED, 6104, {})}
    expected = []
    for v in (420, 421, 499, 550):
        files[f"options_{v}.bin"] = write(CHANGED, v, old)
        width = 4 if v < 500 else 5
        stored = CHANGED["ReportFields"] & ((1 << (8 * width)) - 1)
        expected.append(f"widened {v} {widen(stored, v):012X}")
    for name, content in files.items():
        with open(os.path.join(data, name), "wb") as f:
            f.write(content)
    with open(os.path.join(data, "options_expected.txt"), "w") as f:
        f.write("\n".join(expected) + "\n")


if __name__ == "__main__":
    main()
