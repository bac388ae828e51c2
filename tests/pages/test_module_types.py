# SPDX-License-Identifier: MIT
"""The description of the module "vond.plim" 1.0 that the build writes for page authors' tools
(DORIX_PLIM_QMLTYPES): every service and the address-book model with the full signature of each
call a page may make. A build that loses the service libraries' metatypes still succeeds but
describes the services as empty types; these tests fail then."""

import os

import pytest

import qmltypes

EXPORTS = {
    "vond.plim/PlimConfig 1.0": ("QmlConfig", True),
    "vond.plim/PlimSystem 1.0": ("QmlSystem", True),
    "vond.plim/PlimMedia 1.0": ("QmlMedia", True),
    "vond.plim/PlimSlideShow 1.0": ("QmlSlide", True),
    "vond.plim/PlimAddrModel 1.0": ("QmlAddrModel", False),
}

CALLS = [
    ("QmlConfig", "Method", "getStr(QString param) -> QString"),
    ("QmlSystem", "Method", "sendPhoneMsg(QString msg) -> void"),
    ("QmlSystem", "Method", "setDisplay(QString mode) -> void"),
    ("QmlSystem", "Method", "loge(QString msg) -> void"),
    ("QmlSystem", "Method", "logi(QString msg) -> void"),
    ("QmlSystem", "Method", "logd(QString msg) -> void"),
    ("QmlSystem", "Method", "exec(QString msg) -> void"),
    ("QmlSystem", "Method", "getIpAddr() -> QString"),
    ("QmlSystem", "Method", "getCallStatus() -> QString"),
    ("QmlSystem", "Method", "setBrightness(int level) -> void"),
    ("QmlMedia", "Method", "setClickSound(QString filename) -> void"),
    ("QmlMedia", "Method", "playClickSound() -> void"),
    ("QmlMedia", "Method", "setSpeakerVolume(QString level) -> void"),
    ("QmlSlide", "Method", "startSlideShow() -> void"),
    ("QmlSlide", "Method", "getNextSlide() -> QString"),
    ("QmlSlide", "Method", "getPrevSlide() -> QString"),
    ("QmlSlide", "Method", "endSlideShow() -> void"),
    ("QmlAddrModel", "Method", "updateAddress(QString letter) -> void"),
    ("QmlAddrModel", "Method", "getCurrentCount() -> int"),
    ("QmlAddrModel", "Method", "loadFromFile(QString input_name) -> bool"),
    ("QmlAddrModel", "Signal", "CallRecv(QVariant data) -> void"),
]


@pytest.fixture(scope="module")
def described():
    path = os.environ.get("DORIX_PLIM_QMLTYPES")
    assert path, "set DORIX_PLIM_QMLTYPES to the module's qmltypes in the build"
    with open(path) as f:
        return qmltypes.components(qmltypes.parse(f.read()))


def test_module_exports_the_model_and_the_four_singletons(described):
    exported = {}
    for name, component in described.items():
        for export in component.get("exports", []):
            exported[export] = (name, component.get("isSingleton", False))
    assert exported == EXPORTS


@pytest.mark.parametrize("component,kind,expected", CALLS)
def test_call_is_described_with_its_types(described, component, kind, expected):
    members = [m for m in described[component]["children"] if m["kind"] == kind]
    assert expected in [qmltypes.signature(m) for m in members]


def test_model_base_classes_are_described(described):
    # Without them the tools cannot resolve PlimAddrModel and flag every use of it.
    chain, name = [], "QmlAddrModel"
    while name in described and name != "QObject":
        chain.append(name)
        name = described[name].get("prototype")
    assert chain == ["QmlAddrModel", "QAbstractListModel", "QAbstractItemModel"]
    assert name == "QObject"
