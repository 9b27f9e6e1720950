#!/usr/bin/python3
"""A SOAP 1.1 service for the SOAP client's tests, served on 127.0.0.1 by spyne.

Prints the port it listens on, then serves until it is killed; the kernel kills it too should
the test that started it die first. Operations: Add, Fail (a SOAP fault), Huge (an answer of
the given size, made as it is sent), Sleep (answers after a pause) and EchoAction (the
SOAPAction header as it arrived).
"""

import ctypes
import logging
import os
import signal
import sys
import time
from socketserver import ThreadingMixIn
from wsgiref.simple_server import WSGIRequestHandler, WSGIServer, make_server

from spyne import Application, Fault, Integer, Iterable, ServiceBase, Unicode, rpc
from spyne.protocol.soap import Soap11
from spyne.server.wsgi import WsgiApplication

NAMESPACE = "urn:quillmere:calculator"
# A piece of the huge answer: a multiple of 1 KiB of plain text.
PIECE = "0123456789abcdef" * 4096


class Calculator(ServiceBase):
    @rpc(Integer, Integer, _returns=Integer)
    def Add(ctx, a, b):
        return a + b

    @rpc(Unicode, _returns=Unicode)
    def Fail(ctx, reason):
        raise Fault(faultcode="Client.Refused", faultstring=reason)

    @rpc(Integer, _returns=Iterable(Unicode))
    def Huge(ctx, megabytes):
        # Made piece by piece as the answer goes out, never held whole.
        for _ in range(megabytes * (1 << 20) // len(PIECE)):
            yield PIECE

    @rpc(Integer, _returns=Unicode)
    def Sleep(ctx, seconds):
        time.sleep(seconds)
        return "awake"

    @rpc(_returns=Unicode)
    def EchoAction(ctx):
        return ctx.transport.req_env.get("HTTP_SOAPACTION", "")


class ThreadingServer(ThreadingMixIn, WSGIServer):
    # A sleeping call holds no other up; its thread ends with the process.
    daemon_threads = True


class QuietHandler(WSGIRequestHandler):
    def log_message(self, *args):
        pass


def die_with_parent():
    parent = os.getppid()
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    if os.getppid() != parent:
        sys.exit(0)  # the parent is already gone


def main():
    die_with_parent()
    logging.basicConfig(level=logging.CRITICAL)
    application = Application(
        [Calculator],
        tns=NAMESPACE,
        in_protocol=Soap11(validator="lxml"),
        out_protocol=Soap11(),
    )
    server = make_server(
        "127.0.0.1", 0, WsgiApplication(application), ThreadingServer, QuietHandler
    )
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
