#!/usr/bin/env python3
"""Signs each request of a table with botocore's Signature Version 4 signers.

Usage: python3 botocore_sign.py TABLE.json
Writes {"results": [...]} to standard output, one result per case and in the same order. Nothing
is sent anywhere: the signers only compute, at the time each case fixes.
"""
import datetime
import json
import sys
from unittest import mock
from urllib.parse import urlsplit

import botocore.auth
from botocore.awsrequest import AWSRequest
from botocore.config import Config
from botocore.credentials import Credentials
from botocore.utils import percent_encode


def capturing(signer_class):
    """The signer class, keeping the canonical request it signed."""

    class Capturing(signer_class):
        def canonical_request(self, request):
            self.captured = super().canonical_request(request)
            return self.captured

    return Capturing


def signer_for(case, credentials):
    s3 = case['service'] == 's3'
    if case['presignSeconds']:
        signer_class = botocore.auth.S3SigV4QueryAuth if s3 else botocore.auth.SigV4QueryAuth
        return capturing(signer_class)(
            credentials, case['service'], case['region'], expires=case['presignSeconds']
        )
    signer_class = botocore.auth.S3SigV4Auth if s3 else botocore.auth.SigV4Auth
    return capturing(signer_class)(credentials, case['service'], case['region'])


def sign(case):
    credentials = Credentials(
        case['accessKeyId'], case['secretAccessKey'], case['sessionToken'] or None
    )
    host = next(value for name, value in case['headers'] if name.lower() == 'host')
    # The path as botocore's REST serialiser puts a greedy label ({Key+}) on the wire.
    url = 'https://' + host + percent_encode(case['path'], safe='/~')
    request = AWSRequest(method=case['method'], url=url, data=bytes.fromhex(case['bodyHex']))
    for name, value in case['headers']:
        request.headers[name] = value  # adds: a repeated name keeps every value
    if case['query']:
        request.params = [(name, value) for name, value in case['query']]
    # How S3 is told whether to hash the body or send UNSIGNED-PAYLOAD.
    request.context['client_config'] = Config(
        s3={'payload_signing_enabled': case['payload'] != 'unsigned'}
    )

    signer = signer_for(case, credentials)
    now = datetime.datetime.strptime(case['time'], '%Y%m%dT%H%M%SZ')
    with mock.patch.object(botocore.auth, 'get_current_datetime', return_value=now):
        signer.add_auth(request)

    parts = urlsplit(request.url)
    added = {
        name.lower(): request.headers[name]
        for name in ('X-Amz-Date', 'X-Amz-Security-Token', 'X-Amz-Content-SHA256')
        if name in request.headers
    }
    return {
        'name': case['name'],
        'canonicalRequest': signer.captured,
        'authorization': request.headers.get('Authorization', ''),
        'addedHeaders': added,
        'pathAndQuery': parts.path + ('?' + parts.query if parts.query else ''),
    }


def main():
    with open(sys.argv[1], encoding='utf-8') as table:
        cases = json.load(table)['cases']
    json.dump({'results': [sign(case) for case in cases]}, sys.stdout)


if __name__ == '__main__':
    main()
