#!/usr/bin/env python3
"""scripts/cloud deploy and destroy against a private local cloud (one moto server for the whole
file), read back through the services' own API (boto3). The command line is run as an operator
runs it where its own output is checked; elsewhere its functions are called in this process,
which spares a start of Python and boto3 (about a second) each time."""

import base64
import json
import os
import runpy
import stat
import subprocess
import sys
import tempfile
import types
import unittest
from pathlib import Path

SCRIPTS = Path(__file__).resolve().parents[2] / "scripts"
CLOUD = SCRIPTS / "cloud"
DEPLOYMENT = types.SimpleNamespace(**runpy.run_path(str(CLOUD)))
LOCAL_CLOUD = types.SimpleNamespace(**runpy.run_path(str(SCRIPTS / "local-cloud")))
REGION = "eu-west-1"
PREFIX = "deploy-check"
DEMO_ACCOUNT = "showcase@quillmere.example"
TAG = "quillmere-deployment"
LIMIT_SECONDS = 120

server = None
endpoint = None
client = None
work = None


def setUpModule():
    global server, endpoint, client, work
    work = tempfile.TemporaryDirectory()
    # In the foreground the server is this process's child and dies with it.
    server = subprocess.Popen(
        [str(SCRIPTS / "local-cloud"), "start", "--foreground", "--state", f"{work.name}/state"],
        stdout=subprocess.PIPE,
        text=True,
    )
    endpoint = server.stdout.readline().strip()
    if not endpoint.startswith("http://127.0.0.1:"):
        server.kill()
        server.wait()
        raise RuntimeError(f"the local cloud did not start: {endpoint!r}")
    # Dummy credentials in this process's environment, which the script's runs inherit: none of
    # the machine's AWS configuration is read.
    client = LOCAL_CLOUD.local_clients(endpoint)


def tearDownModule():
    server.terminate()
    server.wait(timeout=LIMIT_SECONDS)
    work.cleanup()


def run_cloud(*arguments, expect_success=True):
    """The script's standard output; a failing run fails the test (or, when a failure is
    expected, its standard error is the answer)."""
    done = subprocess.run(
        [str(CLOUD), *arguments, "--endpoint", endpoint],
        capture_output=True,
        text=True,
        timeout=LIMIT_SECONDS,
    )
    if expect_success and done.returncode != 0:
        raise AssertionError(f"cloud {' '.join(arguments)} failed:\n{done.stderr}")
    if not expect_success:
        if done.returncode == 0:
            raise AssertionError(f"cloud {' '.join(arguments)} succeeded:\n{done.stdout}")
        return done.stderr
    return done.stdout


def deploy(prefix, settings):
    return run_cloud(
        "deploy", "--region", REGION, "--name", prefix, "--settings", str(settings),
        "--demo-account", DEMO_ACCOUNT,
    )


def what_was_done(output):
    """{"created": [...], "found": [...], ...} from the script's report lines."""
    done = {}
    for line in output.splitlines():
        what, _, thing = line.partition(" ")
        done.setdefault(what, []).append(thing)
    return done


def key_record():
    table = LOCAL_CLOUD.KEY_TABLE
    item = client("dynamodb").get_item(TableName=table, Key={"Topic": {"S": "Sec"}})
    return item.get("Item")


class DeploymentTest(unittest.TestCase):
    """One deployment into a cloud that holds none, run twice."""

    @classmethod
    def setUpClass(cls):
        cls.settings_file = Path(work.name) / "deployed" / "cloud-settings.json"
        # A file of the operator's own, readable by all, with a setting deploy leaves alone and
        # one it replaces.
        cls.settings_file.parent.mkdir()
        cls.settings_file.write_text('{"connectTimeoutSeconds": 5, "bucketName": "stale"}')
        cls.settings_file.chmod(0o644)
        cls.first = deploy(PREFIX, cls.settings_file)
        cls.first_settings = cls.settings_file.read_bytes()
        cls.first_record = key_record()
        cls.second = deploy(PREFIX, cls.settings_file)
        cls.settings = json.loads(cls.settings_file.read_text())

    @classmethod
    def tearDownClass(cls):
        DEPLOYMENT.destroy(client, PREFIX)

    def test_the_first_run_creates_everything_and_the_second_changes_nothing(self):
        first = what_was_done(self.first)
        self.assertCountEqual(
            first["created"],
            [
                f"bucket {PREFIX}-models",
                "table QuillmereUnauthenticatedData",
                'key record "Sec"',
                f"user pool {PREFIX}-users ({self.settings['userPoolId']})",
                f"user pool client {PREFIX}-player ({self.settings['userPoolClientId']})",
                f"identity pool {PREFIX}_player ({self.settings['identityPoolId']})",
                f"role {PREFIX}-player-unauthenticated",
                f"role policy {PREFIX}-model-reader",
            ],
        )
        second = what_was_done(self.second)
        self.assertEqual(set(second), {"found", "settings"}, self.second)
        self.assertEqual(len(second["found"]), len(first["created"]))
        self.assertEqual(self.settings_file.read_bytes(), self.first_settings)
        self.assertEqual(key_record(), self.first_record)

    def test_the_settings_file_is_private_and_names_what_was_made(self):
        info = self.settings_file.stat()
        self.assertEqual(stat.S_IMODE(info.st_mode), 0o600)
        self.assertEqual(
            set(self.settings),
            {"endpoint", "region", "bucketName", "identityPoolId", "userPoolId",
             "userPoolClientId", "useAccelerateEndpoint", "demoAccount", "connectTimeoutSeconds"},
        )
        self.assertEqual(self.settings["connectTimeoutSeconds"], 5)
        # Deploy makes no accounts: the demo account is only named, with no password.
        self.assertEqual(self.settings["demoAccount"], {"email": DEMO_ACCOUNT})
        self.assertEqual(self.settings["endpoint"], endpoint)
        self.assertEqual(self.settings["region"], REGION)
        self.assertEqual(self.settings["bucketName"], f"{PREFIX}-models")
        self.assertRegex(self.settings["identityPoolId"], rf"^{REGION}:[0-9a-f-]{{36}}$")
        self.assertRegex(self.settings["userPoolId"], rf"^{REGION}_[A-Za-z0-9]+$")
        # No temporary file is left beside it.
        self.assertEqual(os.listdir(self.settings_file.parent), [self.settings_file.name])

    def test_the_bucket_is_private_encrypted_and_versioned(self):
        s3 = client("s3")
        bucket = self.settings["bucketName"]
        block = s3.get_public_access_block(Bucket=bucket)["PublicAccessBlockConfiguration"]
        self.assertEqual(block, dict.fromkeys(
            ["BlockPublicAcls", "IgnorePublicAcls", "BlockPublicPolicy", "RestrictPublicBuckets"],
            True))
        rules = s3.get_bucket_encryption(Bucket=bucket)["ServerSideEncryptionConfiguration"]
        self.assertEqual(
            rules["Rules"][0]["ApplyServerSideEncryptionByDefault"]["SSEAlgorithm"], "AES256"
        )
        self.assertEqual(s3.get_bucket_versioning(Bucket=bucket)["Status"], "Enabled")
        ownership = s3.get_bucket_ownership_controls(Bucket=bucket)["OwnershipControls"]
        self.assertEqual(ownership["Rules"], [{"ObjectOwnership": "BucketOwnerEnforced"}])
        grants = s3.get_bucket_acl(Bucket=bucket)["Grants"]
        self.assertEqual([grant["Permission"] for grant in grants], ["FULL_CONTROL"])
        self.assertEqual(grants[0]["Grantee"]["Type"], "CanonicalUser")

    def test_unauthenticated_identities_take_a_role_allowed_only_what_the_app_reads(self):
        identity = client("cognito-identity")
        pool_id = self.settings["identityPoolId"]
        pool = identity.describe_identity_pool(IdentityPoolId=pool_id)
        self.assertTrue(pool["AllowUnauthenticatedIdentities"])
        role_arn = identity.get_identity_pool_roles(IdentityPoolId=pool_id)["Roles"]
        self.assertEqual(list(role_arn), ["unauthenticated"])

        iam = client("iam")
        role_name = f"{PREFIX}-player-unauthenticated"
        role = iam.get_role(RoleName=role_name)["Role"]
        self.assertEqual(role_arn["unauthenticated"], role["Arn"])
        (trust,) = role["AssumeRolePolicyDocument"]["Statement"]
        self.assertEqual(trust["Principal"], {"Federated": "cognito-identity.amazonaws.com"})
        self.assertEqual(trust["Action"], "sts:AssumeRoleWithWebIdentity")
        self.assertEqual(
            trust["Condition"],
            {
                "StringEquals": {"cognito-identity.amazonaws.com:aud": pool_id},
                "ForAnyValue:StringLike": {"cognito-identity.amazonaws.com:amr": "unauthenticated"},
            },
        )

        attached = iam.list_attached_role_policies(RoleName=role_name)["AttachedPolicies"]
        self.assertEqual(attached, [])
        (policy_name,) = iam.list_role_policies(RoleName=role_name)["PolicyNames"]
        policy = iam.get_role_policy(RoleName=role_name, PolicyName=policy_name)["PolicyDocument"]
        bucket = f"arn:aws:s3:::{PREFIX}-models"
        table = client("dynamodb").describe_table(TableName=LOCAL_CLOUD.KEY_TABLE)["Table"]
        user_pool = client("cognito-idp").describe_user_pool(
            UserPoolId=self.settings["userPoolId"]
        )["UserPool"]
        only_protected = {"StringLike": {"s3:prefix": ["protected/*"]}}
        granted = {
            (statement["Action"], statement["Resource"], json.dumps(statement.get("Condition")))
            for statement in policy["Statement"]
            if statement["Effect"] == "Allow"
        }
        self.assertEqual(
            granted,
            {
                ("s3:ListBucket", bucket, json.dumps(only_protected)),
                ("s3:GetObject", f"{bucket}/protected/*", "null"),
                ("s3:GetAccelerateConfiguration", bucket, "null"),
                ("dynamodb:GetItem", table["TableArn"], "null"),
                ("cognito-idp:AdminInitiateAuth", user_pool["Arn"], "null"),
            },
        )
        self.assertEqual(len(policy["Statement"]), len(granted))

    def test_the_app_client_has_the_apps_sign_in_flows_and_no_secret(self):
        app_client = client("cognito-idp").describe_user_pool_client(
            UserPoolId=self.settings["userPoolId"], ClientId=self.settings["userPoolClientId"]
        )["UserPoolClient"]
        self.assertCountEqual(
            app_client["ExplicitAuthFlows"],
            ["ALLOW_ADMIN_USER_PASSWORD_AUTH", "ALLOW_REFRESH_TOKEN_AUTH"],
        )
        self.assertNotIn("ClientSecret", app_client)

    def test_the_key_record_is_a_fresh_aes_256_pair_that_is_never_printed(self):
        record = self.first_record
        self.assertEqual(len(base64.b64decode(record["Key"]["S"], validate=True)), 32)
        self.assertEqual(len(base64.b64decode(record["IV"]["S"], validate=True)), 16)
        for output in (self.first, self.second):
            self.assertNotIn(record["Key"]["S"], output)
            self.assertNotIn(record["IV"]["S"], output)

    def test_a_record_the_app_can_use_is_kept_and_any_other_replaced(self):
        database = client("dynamodb")

        def text(size):
            return base64.b64encode(bytes(range(size))).decode()

        cases = [
            ("a 128-bit key", {"Key": text(16), "IV": text(16)}, True),
            ("a 192-bit key", {"Key": text(24), "IV": text(16)}, True),
            ("a 256-bit key", {"Key": text(32), "IV": text(16)}, True),
            ("a key of 20 bytes", {"Key": text(20), "IV": text(16)}, False),
            ("an IV of 8 bytes", {"Key": text(32), "IV": text(8)}, False),
            ("an IV that is not Base64", {"Key": text(32), "IV": "not Base64!"}, False),
            ("no IV", {"Key": text(32)}, False),
        ]
        try:
            for name, attributes, kept in cases:
                with self.subTest(name):
                    item = {"Topic": {"S": "Sec"}}
                    item.update({field: {"S": value} for field, value in attributes.items()})
                    database.put_item(TableName=LOCAL_CLOUD.KEY_TABLE, Item=item)
                    done = []
                    DEPLOYMENT.ensure_key_table(
                        database, DEPLOYMENT.Names(PREFIX), lambda *line: done.append(line)
                    )
                    after = key_record()
                    if kept:
                        self.assertEqual(after, item)
                        self.assertIn(("found", 'key record "Sec"'), done)
                    else:
                        self.assertNotEqual(after, item)
                        self.assertIn(("updated", 'key record "Sec"'), done)
                        self.assertEqual(len(base64.b64decode(after["Key"]["S"])), 32)
                        self.assertEqual(len(base64.b64decode(after["IV"]["S"])), 16)
        finally:
            database.put_item(TableName=LOCAL_CLOUD.KEY_TABLE, Item=self.first_record)


class DestroyTest(unittest.TestCase):
    """destroy removes what deploy made under its name, and only that."""

    def test_destroy_leaves_nothing_of_the_deployment_and_everything_else(self):
        settings = DEPLOYMENT.deploy(client, REGION, PREFIX, endpoint)
        s3 = client("s3")
        bucket = settings["bucketName"]
        # Old versions and a delete marker: a versioned bucket is only empty without them.
        for body in (b"first", b"second"):
            s3.put_object(Bucket=bucket, Key="protected/vr/a/model.unity3d", Body=body)
        s3.delete_object(Bucket=bucket, Key="protected/vr/a/model.unity3d")
        # Beside it, what another deployment or another tool made.
        s3.create_bucket(Bucket="unrelated-models",
                         CreateBucketConfiguration={"LocationConstraint": REGION})
        iam = client("iam")
        iam.create_role(RoleName="unrelated-role", AssumeRolePolicyDocument="{}")
        users = client("cognito-idp")
        unrelated_pool = users.create_user_pool(PoolName="unrelated-users")["UserPool"]["Id"]
        try:
            report = what_was_done(run_cloud("destroy", "--region", REGION, "--name", PREFIX))
            self.assertEqual(len(report["deleted"]), 5, report)

            self.assertEqual([b["Name"] for b in s3.list_buckets()["Buckets"]],
                             ["unrelated-models"])
            self.assertEqual(client("dynamodb").list_tables()["TableNames"], [])
            self.assertEqual(client("cognito-identity").list_identity_pools(MaxResults=60)
                             ["IdentityPools"], [])
            self.assertEqual([pool["Id"] for pool in users.list_user_pools(MaxResults=60)
                              ["UserPools"]], [unrelated_pool])
            self.assertEqual([role["RoleName"] for role in iam.list_roles()["Roles"]],
                             ["unrelated-role"])

            self.assertEqual(DEPLOYMENT.destroy(client, PREFIX), 0)
        finally:
            s3.delete_bucket(Bucket="unrelated-models")
            iam.delete_role(RoleName="unrelated-role")
            users.delete_user_pool(UserPoolId=unrelated_pool)

    def test_a_resource_of_the_deployments_name_that_it_did_not_make_is_left_alone(self):
        s3 = client("s3")
        s3.create_bucket(Bucket="foreign-models",
                         CreateBucketConfiguration={"LocationConstraint": REGION})
        try:
            refusal = run_cloud("deploy", "--region", REGION, "--name", "foreign", "--settings",
                                f"{work.name}/foreign.json", expect_success=False)
            self.assertIn("a bucket foreign-models exists that this deployment did not make",
                          refusal)
            self.assertFalse(Path(f"{work.name}/foreign.json").exists())
            self.assertEqual(DEPLOYMENT.destroy(client, "foreign"), 0)
            s3.head_bucket(Bucket="foreign-models")
        finally:
            s3.delete_bucket(Bucket="foreign-models")


if __name__ == "__main__":
    unittest.main(verbosity=2)
