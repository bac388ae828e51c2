// SPDX-License-Identifier: MIT
// The address-book stand-in's roles are the device model's: the same names under the same
// numbers. The two are written apart (the kit is never linked with the process), so this test
// holds them together.

#include "addrmodel_base.h"
#include "qml_addrmodel.h"

#include <QTest>

class StandInRolesTest : public QObject
{
    Q_OBJECT

private slots:
    void rolesAreTheDevicesOnes();
};

void StandInRolesTest::rolesAreTheDevicesOnes()
{
    QmlAddrModel device;
    AddrModelBase standIn;
    QCOMPARE(standIn.roleNames(), device.roleNames());
}

QTEST_GUILESS_MAIN(StandInRolesTest)
#include "standin_roles_test.moc"
