#!/usr/bin/env python3
"""Expected Subject header of a report mail whose subject is not ASCII.

The subject is short enough for one "B" encoded-word of UTF-8 (RFC 2047);
the word is made with the base64 module and read back by the standard
library's header decoder.
Run: python3 mail_subject.py
"""
import base64
from email.header import decode_header

subject = "Fehler: Überlauf"
word = "=?UTF-8?B?" + base64.b64encode(subject.encode("utf-8")).decode("ascii") + "?="
(decoded, charset), = decode_header(word)
assert decoded.decode(charset) == subject
print("Subject: " + word)
