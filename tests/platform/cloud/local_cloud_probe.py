#!/usr/bin/env python3
"""Looks into a seeded local cloud for the tests, through the services' own API (boto3).

  local_cloud_probe.py SETTINGS summary            what the cloud holds, as JSON (below)
  local_cloud_probe.py SETTINGS get KEY            an object's bytes on standard output
  local_cloud_probe.py SETTINGS damage-key-record  makes the "Sec" record's IV not Base64

The summary never shows a key or a password: the key record comes as lengths and a SHA-256
fingerprint, sign-ins as whether they worked.
"""

import base64
import binascii
import hashlib
import json
import runpy
import sys
import types
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[3] / "scripts" / "local-cloud"


def load_local_cloud():
    """The script's names (its table name, its boto3 set-up), without running its commands."""
    return types.SimpleNamespace(**runpy.run_path(str(SCRIPT)))


def decoded_length(text):
    try:
        return len(base64.b64decode(text, validate=True))
    except binascii.Error:
        return -1


def key_record(database, table):
    item = database.get_item(TableName=table, Key={"Topic": {"S": "Sec"}}).get("Item")
    if not item:
        return None
    key, iv = item["Key"]["S"], item["IV"]["S"]
    return {
        "keyBytes": decoded_length(key),
        "ivBytes": decoded_length(iv),
        "fingerprint": hashlib.sha256(f"{key}:{iv}".encode()).hexdigest(),
    }


def identity_pool(identity, pool_id):
    pool = identity.describe_identity_pool(IdentityPoolId=pool_id)
    identity_id = identity.get_id(IdentityPoolId=pool_id)["IdentityId"]
    credentials = identity.get_credentials_for_identity(IdentityId=identity_id)["Credentials"]
    return {
        "allowsUnauthenticated": pool["AllowUnauthenticatedIdentities"],
        "unauthenticatedCredentials": bool(credentials.get("AccessKeyId")),
    }


def signs_in(users, settings, email, password):
    try:
        answer = users.admin_initiate_auth(
            UserPoolId=settings["userPoolId"],
            ClientId=settings["userPoolClientId"],
            AuthFlow="ADMIN_USER_PASSWORD_AUTH",
            AuthParameters={"USERNAME": email, "PASSWORD": password},
        )
    except users.exceptions.NotAuthorizedException:
        return False
    return "AccessToken" in answer.get("AuthenticationResult", {})


def account(users, settings, entry):
    email, password = entry["email"], entry["password"]
    user = users.admin_get_user(UserPoolId=settings["userPoolId"], Username=email)
    return {
        "status": user["UserStatus"],
        "signsIn": signs_in(users, settings, email, password),
        "wrongPasswordRefused": not signs_in(users, settings, email, password + "x"),
    }


def summary(local_cloud, client, settings):
    s3 = client("s3")
    listing = s3.get_paginator("list_objects_v2").paginate(Bucket=settings["bucketName"])
    objects = {item["Key"]: item["Size"] for page in listing for item in page.get("Contents", [])}
    users = client("cognito-idp")
    app_client = users.describe_user_pool_client(
        UserPoolId=settings["userPoolId"], ClientId=settings["userPoolClientId"]
    )["UserPoolClient"]
    return {
        "objects": objects,
        "keyRecord": key_record(client("dynamodb"), local_cloud.KEY_TABLE),
        "identityPool": identity_pool(client("cognito-identity"), settings["identityPoolId"]),
        "userPoolClient": {
            "authFlows": app_client.get("ExplicitAuthFlows", []),
            "hasSecret": "ClientSecret" in app_client,
        },
        "accounts": {
            entry["email"]: account(users, settings, entry)
            for entry in (settings["testUser"], settings["demoAccount"])
        },
    }


def main():
    settings_file, command, *rest = sys.argv[1:]
    settings = json.loads(Path(settings_file).read_text())
    local_cloud = load_local_cloud()
    client = local_cloud.local_clients(local_cloud.local_endpoint(settings["endpoint"]))
    if command == "summary":
        print(json.dumps(summary(local_cloud, client, settings)))
    elif command == "get":
        body = client("s3").get_object(Bucket=settings["bucketName"], Key=rest[0])["Body"]
        sys.stdout.buffer.write(body.read())
    elif command == "damage-key-record":
        client("dynamodb").update_item(
            TableName=local_cloud.KEY_TABLE,
            Key={"Topic": {"S": "Sec"}},
            UpdateExpression="SET IV = :broken",
            ExpressionAttributeValues={":broken": {"S": "not Base64!"}},
        )
    else:
        sys.exit(f"unknown command {command}")


if __name__ == "__main__":
    main()
