"""Reads one saved message with Python's email module and prints what the
invitation tests check, as JSON. Usage: read_mail.py <file.eml>"""
import email
import email.policy
import json
import sys

raw = open(sys.argv[1], "rb").read()
msg = email.message_from_bytes(raw, policy=email.policy.default)
parts = [p for p in msg.walk() if not p.is_multipart()]
head = raw.split(b"\r\n\r\n", 1)[0].decode("ascii", "replace")
print(json.dumps({
    "subject": str(msg["Subject"]),
    "from_name": msg["From"].addresses[0].display_name,
    "from_addr": msg["From"].addresses[0].addr_spec,
    "reply_to": str(msg["Reply-To"]),
    "to": str(msg["To"]),
    "has_bcc": msg["Bcc"] is not None,
    "types": [p.get_content_type() for p in parts],
    "texts": [p.get_content() for p in parts],
    "unsubscribe_lines": [l for l in head.split("\r\n") if l.startswith("List-Unsubscribe:<")],
    "subject_lines": [l for l in head.split("\r\n") if l.startswith("Subject:")],
}))
