# Mail server of the tests: aiosmtpd on 127.0.0.1, a port of the system's choosing printed on
# the first line of the output. Arguments: mode (starttls|notls), certificate, key, login,
# password, the folder that receives the messages.
import asyncio
import base64
import email
import email.policy
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

mode, certfile, keyfile, login, password, outdir = sys.argv[1:7]


class Handler:
    async def handle_DATA(self, server, session, envelope):
        count = len([n for n in os.listdir(outdir) if n.endswith(".json")])
        raw = envelope.original_content or envelope.content
        message = email.message_from_bytes(raw, policy=email.policy.default)
        headers = {}
        for name, value in message.items():
            headers.setdefault(name.lower(), []).append(str(value))
        body = message.get_body(preferencelist=("plain", "html"))
        attachments = []
        for part in message.iter_attachments():
            attachments.append({
                "name": part.get_filename(),
                "type": part.get_content_type(),
                "data": base64.b64encode(part.get_payload(decode=True)).decode(),
            })
        with open(os.path.join(outdir, "%d.eml" % count), "wb") as f:
            f.write(raw)
        with open(os.path.join(outdir, "%d.tmp" % count), "w") as f:
            json.dump({"from": envelope.mail_from, "rcpt": envelope.rcpt_tos,
                       "headers": headers,
                       "body": body.get_content().replace("\r\n", "\n") if body is not None else None,
                       "attachments": attachments}, f)
        os.rename(os.path.join(outdir, "%d.tmp" % count), os.path.join(outdir, "%d.json" % count))
        return "250 Message accepted"


def authenticate(server, session, envelope, mechanism, auth_data):
    if (isinstance(auth_data, LoginPassword) and auth_data.login == login.encode()
            and auth_data.password == password.encode()):
        return AuthResult(success=True)
    return AuthResult(success=False, handled=False)


async def main():
    context = None
    if mode == "starttls":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(certfile, keyfile)

    def factory():
        return SMTP(Handler(), hostname="localhost", tls_context=context,
                    require_starttls=context is not None, authenticator=authenticate,
                    auth_required=True, auth_require_tls=context is not None)

    server = await asyncio.get_running_loop().create_server(factory, host="127.0.0.1", port=0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()


asyncio.run(main())
