/* Converted to D from main.h by quillan */
module main;
//C     #include "f0.h"
import f0;
//C     #include "f1.h"
import f1;
//C     #include "f2.h"
import f2;
//C     #include "f3.h"
import f3;
//C     #include "f4.h"
import f4;
//C     #include "f5.h"
import f5;
//C     #include "f6.h"
import f6;
//C     #include "f7.h"
import f7;
//C     #include "f8.h"
import f8;
//C     #include "f9.h"
import f9;
//C     #include "f10.h"
import f10;
//C     #include "f11.h"
import f11;
//C     #include "f12.h"
import f12;
//C     #include "f13.h"
import f13;
//C     #include "f14.h"
import f14;
//C     #include "f15.h"
import f15;
//C     #include "f16.h"
import f16;
//C     #include "f17.h"
import f17;
//C     #include "f18.h"
import f18;
//C     #include "f19.h"
import f19;
//C     #include "f20.h"
import f20;
//C     #include "f21.h"
import f21;
//C     #include "f22.h"
import f22;
//C     #include "f23.h"
import f23;
//C     #include "f24.h"
import f24;
//C     #include "f25.h"
import f25;
//C     #include "f26.h"
import f26;
//C     #include "f27.h"
import f27;
//C     #include "f28.h"
import f28;
//C     #include "f29.h"
import f29;
//C     #include "f30.h"
import f30;
//C     #include "f31.h"
import f31;
//C     #include "f32.h"
import f32;
//C     #include "f33.h"
import f33;
//C     #include "f34.h"
import f34;
//C     #include "f35.h"
import f35;
//C     #include "f36.h"
import f36;
//C     #include "f37.h"
import f37;
//C     #include "f38.h"
import f38;
//C     #include "f39.h"
import f39;
//C     #include "f40.h"
import f40;
//C     #include "f41.h"
import f41;
//C     #include "f42.h"
import f42;
//C     #include "f43.h"
import f43;
//C     #include "f44.h"
import f44;
//C     #include "f45.h"
import f45;
//C     #include "f46.h"
import f46;
//C     #include "f47.h"
import f47;
//C     #include "f48.h"
import f48;
//C     #include "f49.h"
import f49;
//C     #include "f50.h"
import f50;
//C     #include "f51.h"
import f51;
//C     #include "f52.h"
import f52;
//C     #include "f53.h"
import f53;
//C     #include "f54.h"
import f54;
//C     #include "f55.h"
import f55;
//C     #include "f56.h"
import f56;
//C     #include "f57.h"
import f57;
//C     #include "f58.h"
import f58;
//C     #include "f59.h"
import f59;
//C     #include "f60.h"
import f60;
//C     #include "f61.h"
import f61;
//C     #include "f62.h"
import f62;
//C     #include "f63.h"
import f63;
//C     #include "f64.h"
import f64;
//C     #include "f65.h"
import f65;
//C     #include "f66.h"
import f66;
//C     #include "f67.h"
import f67;
//C     #include "f68.h"
import f68;
//C     #include "f69.h"
import f69;
//C     #include "f70.h"
import f70;
//C     #include "f71.h"
import f71;
//C     #include "f72.h"
import f72;
//C     #include "f73.h"
import f73;
//C     #include "f74.h"
import f74;
//C     #include "f75.h"
import f75;
//C     #include "f76.h"
import f76;
//C     #include "f77.h"
import f77;
//C     #include "f78.h"
import f78;
//C     #include "f79.h"
import f79;
//C     #include "f80.h"
import f80;
//C     #include "f81.h"
import f81;
//C     #include "f82.h"
import f82;
//C     #include "f83.h"
import f83;
//C     #include "f84.h"
import f84;
//C     #include "f85.h"
import f85;
//C     #include "f86.h"
import f86;
//C     #include "f87.h"
import f87;
//C     #include "f88.h"
import f88;
//C     #include "f89.h"
import f89;
//C     #include "f90.h"
import f90;
//C     #include "f91.h"
import f91;
//C     #include "f92.h"
import f92;
//C     #include "f93.h"
import f93;
//C     #include "f94.h"
import f94;
//C     #include "f95.h"
import f95;
//C     #include "f96.h"
import f96;
//C     #include "f97.h"
import f97;
//C     #include "f98.h"
import f98;
//C     #include "f99.h"
import f99;
//C     #include "f100.h"
import f100;
//C     #include "f101.h"
import f101;
//C     #include "f102.h"
import f102;
//C     #include "f103.h"
import f103;
//C     #include "f104.h"
import f104;
//C     #include "f105.h"
import f105;
//C     #include "f106.h"
import f106;
//C     #include "f107.h"
import f107;
//C     #include "f108.h"
import f108;
//C     #include "f109.h"
import f109;
//C     #include "f110.h"
import f110;
//C     #include "f111.h"
import f111;
//C     #include "f112.h"
import f112;
//C     #include "f113.h"
import f113;
//C     #include "f114.h"
import f114;
//C     #include "f115.h"
import f115;
//C     #include "f116.h"
import f116;
//C     #include "f117.h"
import f117;
//C     #include "f118.h"
import f118;
//C     #include "f119.h"
import f119;
//C     #include "f120.h"
import f120;
//C     #include "f121.h"
import f121;
//C     #include "f122.h"
import f122;
//C     #include "f123.h"
import f123;
//C     #include "f124.h"
import f124;
//C     #include "f125.h"
import f125;
//C     #include "f126.h"
import f126;
//C     #include "f127.h"
import f127;
//C     #include "f128.h"
import f128;
//C     #include "f129.h"
import f129;
//C     #include "f130.h"
import f130;
//C     #include "f131.h"
import f131;
//C     #include "f132.h"
import f132;
//C     #include "f133.h"
import f133;
//C     #include "f134.h"
import f134;
//C     #include "f135.h"
import f135;
//C     #include "f136.h"
import f136;
//C     #include "f137.h"
import f137;
//C     #include "f138.h"
import f138;
//C     #include "f139.h"
import f139;
//C     #include "f140.h"
import f140;
//C     #include "f141.h"
import f141;
//C     #include "f142.h"
import f142;
//C     #include "f143.h"
import f143;
//C     #include "f144.h"
import f144;
//C     #include "f145.h"
import f145;
//C     #include "f146.h"
import f146;
//C     #include "f147.h"
import f147;
//C     #include "f148.h"
import f148;
//C     #include "f149.h"
import f149;
//C     #include "f150.h"
import f150;
//C     #include "f151.h"
import f151;
//C     #include "f152.h"
import f152;
//C     #include "f153.h"
import f153;
//C     #include "f154.h"
import f154;
//C     #include "f155.h"
import f155;
//C     #include "f156.h"
import f156;
//C     #include "f157.h"
import f157;
//C     #include "f158.h"
import f158;
//C     #include "f159.h"
import f159;
//C     #include "f160.h"
import f160;
//C     #include "f161.h"
import f161;
//C     #include "f162.h"
import f162;
//C     #include "f163.h"
import f163;
//C     #include "f164.h"
import f164;
//C     #include "f165.h"
import f165;
//C     #include "f166.h"
import f166;
//C     #include "f167.h"
import f167;
//C     #include "f168.h"
import f168;
//C     #include "f169.h"
import f169;
//C     #include "f170.h"
import f170;
//C     #include "f171.h"
import f171;
//C     #include "f172.h"
import f172;
//C     #include "f173.h"
import f173;
//C     #include "f174.h"
import f174;
//C     #include "f175.h"
import f175;
//C     #include "f176.h"
import f176;
//C     #include "f177.h"
import f177;
//C     #include "f178.h"
import f178;
//C     #include "f179.h"
import f179;
//C     #include "f180.h"
import f180;
//C     #include "f181.h"
import f181;
//C     #include "f182.h"
import f182;
//C     #include "f183.h"
import f183;
//C     #include "f184.h"
import f184;
//C     #include "f185.h"
import f185;
//C     #include "f186.h"
import f186;
//C     #include "f187.h"
import f187;
//C     #include "f188.h"
import f188;
//C     #include "f189.h"
import f189;
//C     #include "f190.h"
import f190;
//C     #include "f191.h"
import f191;
//C     #include "f192.h"
import f192;
//C     #include "f193.h"
import f193;
//C     #include "f194.h"
import f194;
//C     #include "f195.h"
import f195;
//C     #include "f196.h"
import f196;
//C     #include "f197.h"
import f197;
//C     #include "f198.h"
import f198;
//C     #include "f199.h"
import f199;
//C     #include "f200.h"
import f200;
//C     #include "f201.h"
import f201;
//C     #include "f202.h"
import f202;
//C     #include "f203.h"
import f203;
//C     #include "f204.h"
import f204;
//C     #include "f205.h"
import f205;
//C     #include "f206.h"
import f206;
//C     #include "f207.h"
import f207;
//C     #include "f208.h"
import f208;
//C     #include "f209.h"
import f209;
//C     #include "f210.h"
import f210;
//C     #include "f211.h"
import f211;
//C     #include "f212.h"
import f212;
//C     #include "f213.h"
import f213;
//C     #include "f214.h"
import f214;
//C     #include "f215.h"
import f215;
//C     #include "f216.h"
import f216;
//C     #include "f217.h"
import f217;
//C     #include "f218.h"
import f218;
//C     #include "f219.h"
import f219;
//C     #include "f220.h"
import f220;
//C     #include "f221.h"
import f221;
//C     #include "f222.h"
import f222;
//C     #include "f223.h"
import f223;
//C     #include "f224.h"
import f224;
//C     #include "f225.h"
import f225;
//C     #include "f226.h"
import f226;
//C     #include "f227.h"
import f227;
//C     #include "f228.h"
import f228;
//C     #include "f229.h"
import f229;
//C     #include "f230.h"
import f230;
//C     #include "f231.h"
import f231;
//C     #include "f232.h"
import f232;
//C     #include "f233.h"
import f233;
//C     #include "f234.h"
import f234;
//C     #include "f235.h"
import f235;
//C     #include "f236.h"
import f236;
//C     #include "f237.h"
import f237;
//C     #include "f238.h"
import f238;
//C     #include "f239.h"
import f239;
//C     #include "f240.h"
import f240;
//C     #include "f241.h"
import f241;
//C     #include "f242.h"
import f242;
//C     #include "f243.h"
import f243;
//C     #include "f244.h"
import f244;
//C     #include "f245.h"
import f245;
//C     #include "f246.h"
import f246;
//C     #include "f247.h"
import f247;
//C     #include "f248.h"
import f248;
//C     #include "f249.h"
import f249;
//C     #include "f250.h"
import f250;
//C     #include "f251.h"
import f251;
//C     #include "f252.h"
import f252;
//C     #include "f253.h"
import f253;
//C     #include "f254.h"
import f254;
//C     #include "f255.h"
import f255;
//C     #include "f256.h"
import f256;
//C     #include "f257.h"
import f257;
//C     #include "f258.h"
import f258;
//C     #include "f259.h"
import f259;
//C     #include "f260.h"
import f260;
//C     #include "f261.h"
import f261;
//C     #include "f262.h"
import f262;
//C     #include "f263.h"
import f263;
//C     #include "f264.h"
import f264;
//C     #include "f265.h"
import f265;
//C     #include "f266.h"
import f266;
//C     #include "f267.h"
import f267;
//C     #include "f268.h"
import f268;
//C     #include "f269.h"
import f269;
//C     #include "f270.h"
import f270;
//C     #include "f271.h"
import f271;
//C     #include "f272.h"
import f272;
//C     #include "f273.h"
import f273;
//C     #include "f274.h"
import f274;
//C     #include "f275.h"
import f275;
//C     #include "f276.h"
import f276;
//C     #include "f277.h"
import f277;
//C     #include "f278.h"
import f278;
//C     #include "f279.h"
import f279;
//C     #include "f280.h"
import f280;
//C     #include "f281.h"
import f281;
//C     #include "f282.h"
import f282;
//C     #include "f283.h"
import f283;
//C     #include "f284.h"
import f284;
//C     #include "f285.h"
import f285;
//C     #include "f286.h"
import f286;
//C     #include "f287.h"
import f287;
//C     #include "f288.h"
import f288;
//C     #include "f289.h"
import f289;
//C     #include "f290.h"
import f290;
//C     #include "f291.h"
import f291;
//C     #include "f292.h"
import f292;
//C     #include "f293.h"
import f293;
//C     #include "f294.h"
import f294;
//C     #include "f295.h"
import f295;
//C     #include "f296.h"
import f296;
//C     #include "f297.h"
import f297;
//C     #include "f298.h"
import f298;
//C     #include "f299.h"
import f299;
//C     #include "f300.h"
import f300;
//C     #include "f301.h"
import f301;
//C     #include "f302.h"
import f302;
//C     #include "f303.h"
import f303;
//C     #include "f304.h"
import f304;
//C     #include "f305.h"
import f305;
//C     #include "f306.h"
import f306;
//C     #include "f307.h"
import f307;
//C     #include "f308.h"
import f308;
//C     #include "f309.h"
import f309;
//C     #include "f310.h"
import f310;
//C     #include "f311.h"
import f311;
//C     #include "f312.h"
import f312;
//C     #include "f313.h"
import f313;
//C     #include "f314.h"
import f314;
//C     #include "f315.h"
import f315;
//C     #include "f316.h"
import f316;
//C     #include "f317.h"
import f317;
//C     #include "f318.h"
import f318;
//C     #include "f319.h"
import f319;
//C     #include "f320.h"
import f320;
//C     #include "f321.h"
import f321;
//C     #include "f322.h"
import f322;
//C     #include "f323.h"
import f323;
//C     #include "f324.h"
import f324;
//C     #include "f325.h"
import f325;
//C     #include "f326.h"
import f326;
//C     #include "f327.h"
import f327;
//C     #include "f328.h"
import f328;
//C     #include "f329.h"
import f329;
//C     #include "f330.h"
import f330;
//C     #include "f331.h"
import f331;
//C     #include "f332.h"
import f332;
//C     #include "f333.h"
import f333;
//C     #include "f334.h"
import f334;
//C     #include "f335.h"
import f335;
//C     #include "f336.h"
import f336;
//C     #include "f337.h"
import f337;
//C     #include "f338.h"
import f338;
//C     #include "f339.h"
import f339;
//C     #include "f340.h"
import f340;
//C     #include "f341.h"
import f341;
//C     #include "f342.h"
import f342;
//C     #include "f343.h"
import f343;
//C     #include "f344.h"
import f344;
//C     #include "f345.h"
import f345;
//C     #include "f346.h"
import f346;
//C     #include "f347.h"
import f347;
//C     #include "f348.h"
import f348;
//C     #include "f349.h"
import f349;
//C     #include "f350.h"
import f350;
//C     #include "f351.h"
import f351;
//C     #include "f352.h"
import f352;
//C     #include "f353.h"
import f353;
//C     #include "f354.h"
import f354;
//C     #include "f355.h"
import f355;
//C     #include "f356.h"
import f356;
//C     #include "f357.h"
import f357;
//C     #include "f358.h"
import f358;
//C     #include "f359.h"
import f359;
//C     #include "f360.h"
import f360;
//C     #include "f361.h"
import f361;
//C     #include "f362.h"
import f362;
//C     #include "f363.h"
import f363;
//C     #include "f364.h"
import f364;
//C     #include "f365.h"
import f365;
//C     #include "f366.h"
import f366;
//C     #include "f367.h"
import f367;
//C     #include "f368.h"
import f368;
//C     #include "f369.h"
import f369;
//C     #include "f370.h"
import f370;
//C     #include "f371.h"
import f371;
//C     #include "f372.h"
import f372;
//C     #include "f373.h"
import f373;
//C     #include "f374.h"
import f374;
//C     #include "f375.h"
import f375;
//C     #include "f376.h"
import f376;
//C     #include "f377.h"
import f377;
//C     #include "f378.h"
import f378;
//C     #include "f379.h"
import f379;
//C     #include "f380.h"
import f380;
//C     #include "f381.h"
import f381;
//C     #include "f382.h"
import f382;
//C     #include "f383.h"
import f383;
//C     #include "f384.h"
import f384;
//C     #include "f385.h"
import f385;
//C     #include "f386.h"
import f386;
//C     #include "f387.h"
import f387;
//C     #include "f388.h"
import f388;
//C     #include "f389.h"
import f389;
//C     #include "f390.h"
import f390;
//C     #include "f391.h"
import f391;
//C     #include "f392.h"
import f392;
//C     #include "f393.h"
import f393;
//C     #include "f394.h"
import f394;
//C     #include "f395.h"
import f395;
//C     #include "f396.h"
import f396;
//C     #include "f397.h"
import f397;
//C     #include "f398.h"
import f398;
//C     #include "f399.h"
import f399;
//C     #include "f400.h"
import f400;
//C     #include "f401.h"
import f401;
//C     #include "f402.h"
import f402;
//C     #include "f403.h"
import f403;
//C     #include "f404.h"
import f404;
//C     #include "f405.h"
import f405;
//C     #include "f406.h"
import f406;
//C     #include "f407.h"
import f407;
//C     #include "f408.h"
import f408;
//C     #include "f409.h"
import f409;
//C     #include "f410.h"
import f410;
//C     #include "f411.h"
import f411;
//C     #include "f412.h"
import f412;
//C     #include "f413.h"
import f413;
//C     #include "f414.h"
import f414;
//C     #include "f415.h"
import f415;
//C     #include "f416.h"
import f416;
//C     #include "f417.h"
import f417;
//C     #include "f418.h"
import f418;
//C     #include "f419.h"
import f419;
//C     #include "f420.h"
import f420;
//C     #include "f421.h"
import f421;
//C     #include "f422.h"
import f422;
//C     #include "f423.h"
import f423;
//C     #include "f424.h"
import f424;
//C     #include "f425.h"
import f425;
//C     #include "f426.h"
import f426;
//C     #include "f427.h"
import f427;
//C     #include "f428.h"
import f428;
//C     #include "f429.h"
import f429;
//C     #include "f430.h"
import f430;
//C     #include "f431.h"
import f431;
//C     #include "f432.h"
import f432;
//C     #include "f433.h"
import f433;
//C     #include "f434.h"
import f434;
//C     #include "f435.h"
import f435;
//C     #include "f436.h"
import f436;
//C     #include "f437.h"
import f437;
//C     #include "f438.h"
import f438;
//C     #include "f439.h"
import f439;
//C     #include "f440.h"
import f440;
//C     #include "f441.h"
import f441;
//C     #include "f442.h"
import f442;
//C     #include "f443.h"
import f443;
//C     #include "f444.h"
import f444;
//C     #include "f445.h"
import f445;
//C     #include "f446.h"
import f446;
//C     #include "f447.h"
import f447;
//C     #include "f448.h"
import f448;
//C     #include "f449.h"
import f449;
//C     #include "f450.h"
import f450;
//C     #include "f451.h"
import f451;
//C     #include "f452.h"
import f452;
//C     #include "f453.h"
import f453;
//C     #include "f454.h"
import f454;
//C     #include "f455.h"
import f455;
//C     #include "f456.h"
import f456;
//C     #include "f457.h"
import f457;
//C     #include "f458.h"
import f458;
//C     #include "f459.h"
import f459;
//C     #include "f460.h"
import f460;
//C     #include "f461.h"
import f461;
//C     #include "f462.h"
import f462;
//C     #include "f463.h"
import f463;
//C     #include "f464.h"
import f464;
//C     #include "f465.h"
import f465;
//C     #include "f466.h"
import f466;
//C     #include "f467.h"
import f467;
//C     #include "f468.h"
import f468;
//C     #include "f469.h"
import f469;
//C     #include "f470.h"
import f470;
//C     #include "f471.h"
import f471;
//C     #include "f472.h"
import f472;
//C     #include "f473.h"
import f473;
//C     #include "f474.h"
import f474;
//C     #include "f475.h"
import f475;
//C     #include "f476.h"
import f476;
//C     #include "f477.h"
import f477;
//C     #include "f478.h"
import f478;
//C     #include "f479.h"
import f479;
//C     #include "f480.h"
import f480;
//C     #include "f481.h"
import f481;
//C     #include "f482.h"
import f482;
//C     #include "f483.h"
import f483;
//C     #include "f484.h"
import f484;
//C     #include "f485.h"
import f485;
//C     #include "f486.h"
import f486;
//C     #include "f487.h"
import f487;
//C     #include "f488.h"
import f488;
//C     #include "f489.h"
import f489;
//C     #include "f490.h"
import f490;
//C     #include "f491.h"
import f491;
//C     #include "f492.h"
import f492;
//C     #include "f493.h"
import f493;
//C     #include "f494.h"
import f494;
//C     #include "f495.h"
import f495;
//C     #include "f496.h"
import f496;
//C     #include "f497.h"
import f497;
//C     #include "f498.h"
import f498;
//C     #include "f499.h"
import f499;
//C     #include "f500.h"
import f500;
//C     #include "f501.h"
import f501;
//C     #include "f502.h"
import f502;
//C     #include "f503.h"
import f503;
//C     #include "f504.h"
import f504;
//C     #include "f505.h"
import f505;
//C     #include "f506.h"
import f506;
//C     #include "f507.h"
import f507;
//C     #include "f508.h"
import f508;
//C     #include "f509.h"
import f509;
//C     #include "f510.h"
import f510;
//C     #include "f511.h"
import f511;
//C     #include "f512.h"
import f512;
//C     #include "f513.h"
import f513;
//C     #include "f514.h"
import f514;
//C     #include "f515.h"
import f515;
//C     #include "f516.h"
import f516;
//C     #include "f517.h"
import f517;
//C     #include "f518.h"
import f518;
//C     #include "f519.h"
import f519;
//C     #include "f520.h"
import f520;
//C     #include "f521.h"
import f521;
//C     #include "f522.h"
import f522;
//C     #include "f523.h"
import f523;
//C     #include "f524.h"
import f524;
//C     #include "f525.h"
import f525;
//C     #include "f526.h"
import f526;
//C     #include "f527.h"
import f527;
//C     #include "f528.h"
import f528;
//C     #include "f529.h"
import f529;
//C     #include "f530.h"
import f530;
//C     #include "f531.h"
import f531;
//C     #include "f532.h"
import f532;
//C     #include "f533.h"
import f533;
//C     #include "f534.h"
import f534;
//C     #include "f535.h"
import f535;
//C     #include "f536.h"
import f536;
//C     #include "f537.h"
import f537;
//C     #include "f538.h"
import f538;
//C     #include "f539.h"
import f539;
//C     #include "f540.h"
import f540;
//C     #include "f541.h"
import f541;
//C     #include "f542.h"
import f542;
//C     #include "f543.h"
import f543;
//C     #include "f544.h"
import f544;
//C     #include "f545.h"
import f545;
//C     #include "f546.h"
import f546;
//C     #include "f547.h"
import f547;
//C     #include "f548.h"
import f548;
//C     #include "f549.h"
import f549;
//C     #include "f550.h"
import f550;
//C     #include "f551.h"
import f551;
//C     #include "f552.h"
import f552;
//C     #include "f553.h"
import f553;
//C     #include "f554.h"
import f554;
//C     #include "f555.h"
import f555;
//C     #include "f556.h"
import f556;
//C     #include "f557.h"
import f557;
//C     #include "f558.h"
import f558;
//C     #include "f559.h"
import f559;
//C     #include "f560.h"
import f560;
//C     #include "f561.h"
import f561;
//C     #include "f562.h"
import f562;
//C     #include "f563.h"
import f563;
//C     #include "f564.h"
import f564;
//C     #include "f565.h"
import f565;
//C     #include "f566.h"
import f566;
//C     #include "f567.h"
import f567;
//C     #include "f568.h"
import f568;
//C     #include "f569.h"
import f569;
//C     #include "f570.h"
import f570;
//C     #include "f571.h"
import f571;
//C     #include "f572.h"
import f572;
//C     #include "f573.h"
import f573;
//C     #include "f574.h"
import f574;
//C     #include "f575.h"
import f575;
//C     #include "f576.h"
import f576;
//C     #include "f577.h"
import f577;
//C     #include "f578.h"
import f578;
//C     #include "f579.h"
import f579;
//C     #include "f580.h"
import f580;
//C     #include "f581.h"
import f581;
//C     #include "f582.h"
import f582;
//C     #include "f583.h"
import f583;
//C     #include "f584.h"
import f584;
//C     #include "f585.h"
import f585;
//C     #include "f586.h"
import f586;
//C     #include "f587.h"
import f587;
//C     #include "f588.h"
import f588;
//C     #include "f589.h"
import f589;
//C     #include "f590.h"
import f590;
//C     #include "f591.h"
import f591;
//C     #include "f592.h"
import f592;
//C     #include "f593.h"
import f593;
//C     #include "f594.h"
import f594;
//C     #include "f595.h"
import f595;
//C     #include "f596.h"
import f596;
//C     #include "f597.h"
import f597;
//C     #include "f598.h"
import f598;
//C     #include "f599.h"
import f599;
//C     #include "f600.h"
import f600;
//C     #include "f601.h"
import f601;
//C     #include "f602.h"
import f602;
//C     #include "f603.h"
import f603;
//C     #include "f604.h"
import f604;
//C     #include "f605.h"
import f605;
//C     #include "f606.h"
import f606;
//C     #include "f607.h"
import f607;
//C     #include "f608.h"
import f608;
//C     #include "f609.h"
import f609;
//C     #include "f610.h"
import f610;
//C     #include "f611.h"
import f611;
//C     #include "f612.h"
import f612;
//C     #include "f613.h"
import f613;
//C     #include "f614.h"
import f614;
//C     #include "f615.h"
import f615;
//C     #include "f616.h"
import f616;
//C     #include "f617.h"
import f617;
//C     #include "f618.h"
import f618;
//C     #include "f619.h"
import f619;
//C     #include "f620.h"
import f620;
//C     #include "f621.h"
import f621;
//C     #include "f622.h"
import f622;
//C     #include "f623.h"
import f623;
//C     #include "f624.h"
import f624;
//C     #include "f625.h"
import f625;
//C     #include "f626.h"
import f626;
//C     #include "f627.h"
import f627;
//C     #include "f628.h"
import f628;
//C     #include "f629.h"
import f629;
//C     #include "f630.h"
import f630;
//C     #include "f631.h"
import f631;
//C     #include "f632.h"
import f632;
//C     #include "f633.h"
import f633;
//C     #include "f634.h"
import f634;
//C     #include "f635.h"
import f635;
//C     #include "f636.h"
import f636;
//C     #include "f637.h"
import f637;
//C     #include "f638.h"
import f638;
//C     #include "f639.h"
import f639;
//C     #include "f640.h"
import f640;
//C     #include "f641.h"
import f641;
//C     #include "f642.h"
import f642;
//C     #include "f643.h"
import f643;
//C     #include "f644.h"
import f644;
//C     #include "f645.h"
import f645;
//C     #include "f646.h"
import f646;
//C     #include "f647.h"
import f647;
//C     #include "f648.h"
import f648;
//C     #include "f649.h"
import f649;
//C     #include "f650.h"
import f650;
//C     #include "f651.h"
import f651;
//C     #include "f652.h"
import f652;
//C     #include "f653.h"
import f653;
//C     #include "f654.h"
import f654;
//C     #include "f655.h"
import f655;
//C     #include "f656.h"
import f656;
//C     #include "f657.h"
import f657;
//C     #include "f658.h"
import f658;
//C     #include "f659.h"
import f659;
//C     #include "f660.h"
import f660;
//C     #include "f661.h"
import f661;
//C     #include "f662.h"
import f662;
//C     #include "f663.h"
import f663;
//C     #include "f664.h"
import f664;
//C     #include "f665.h"
import f665;
//C     #include "f666.h"
import f666;
//C     #include "f667.h"
import f667;
//C     #include "f668.h"
import f668;
//C     #include "f669.h"
import f669;
//C     #include "f670.h"
import f670;
//C     #include "f671.h"
import f671;
//C     #include "f672.h"
import f672;
//C     #include "f673.h"
import f673;
//C     #include "f674.h"
import f674;
//C     #include "f675.h"
import f675;
//C     #include "f676.h"
import f676;
//C     #include "f677.h"
import f677;
//C     #include "f678.h"
import f678;
//C     #include "f679.h"
import f679;
//C     #include "f680.h"
import f680;
//C     #include "f681.h"
import f681;
//C     #include "f682.h"
import f682;
//C     #include "f683.h"
import f683;
//C     #include "f684.h"
import f684;
//C     #include "f685.h"
import f685;
//C     #include "f686.h"
import f686;
//C     #include "f687.h"
import f687;
//C     #include "f688.h"
import f688;
//C     #include "f689.h"
import f689;
//C     #include "f690.h"
import f690;
//C     #include "f691.h"
import f691;
//C     #include "f692.h"
import f692;
//C     #include "f693.h"
import f693;
//C     #include "f694.h"
import f694;
//C     #include "f695.h"
import f695;
//C     #include "f696.h"
import f696;
//C     #include "f697.h"
import f697;
//C     #include "f698.h"
import f698;
//C     #include "f699.h"
import f699;
//C     #include "f700.h"
import f700;
//C     #include "f701.h"
import f701;
//C     #include "f702.h"
import f702;
//C     #include "f703.h"
import f703;
//C     #include "f704.h"
import f704;
//C     #include "f705.h"
import f705;
//C     #include "f706.h"
import f706;
//C     #include "f707.h"
import f707;
//C     #include "f708.h"
import f708;
//C     #include "f709.h"
import f709;
//C     #include "f710.h"
import f710;
//C     #include "f711.h"
import f711;
//C     #include "f712.h"
import f712;
//C     #include "f713.h"
import f713;
//C     #include "f714.h"
import f714;
//C     #include "f715.h"
import f715;
//C     #include "f716.h"
import f716;
//C     #include "f717.h"
import f717;
//C     #include "f718.h"
import f718;
//C     #include "f719.h"
import f719;
//C     #include "f720.h"
import f720;
//C     #include "f721.h"
import f721;
//C     #include "f722.h"
import f722;
//C     #include "f723.h"
import f723;
//C     #include "f724.h"
import f724;
//C     #include "f725.h"
import f725;
//C     #include "f726.h"
import f726;
//C     #include "f727.h"
import f727;
//C     #include "f728.h"
import f728;
//C     #include "f729.h"
import f729;
//C     #include "f730.h"
import f730;
//C     #include "f731.h"
import f731;
//C     #include "f732.h"
import f732;
//C     #include "f733.h"
import f733;
//C     #include "f734.h"
import f734;
//C     #include "f735.h"
import f735;
//C     #include "f736.h"
import f736;
//C     #include "f737.h"
import f737;
//C     #include "f738.h"
import f738;
//C     #include "f739.h"
import f739;
//C     #include "f740.h"
import f740;
//C     #include "f741.h"
import f741;
//C     #include "f742.h"
import f742;
//C     #include "f743.h"
import f743;
//C     #include "f744.h"
import f744;
//C     #include "f745.h"
import f745;
//C     #include "f746.h"
import f746;
//C     #include "f747.h"
import f747;
//C     #include "f748.h"
import f748;
//C     #include "f749.h"
import f749;
//C     #include "f750.h"
import f750;
//C     #include "f751.h"
import f751;
//C     #include "f752.h"
import f752;
//C     #include "f753.h"
import f753;
//C     #include "f754.h"
import f754;
//C     #include "f755.h"
import f755;
//C     #include "f756.h"
import f756;
//C     #include "f757.h"
import f757;
//C     #include "f758.h"
import f758;
//C     #include "f759.h"
import f759;
//C     #include "f760.h"
import f760;
//C     #include "f761.h"
import f761;
//C     #include "f762.h"
import f762;
//C     #include "f763.h"
import f763;
//C     #include "f764.h"
import f764;
//C     #include "f765.h"
import f765;
//C     #include "f766.h"
import f766;
//C     #include "f767.h"
import f767;
//C     #include "f768.h"
import f768;
//C     #include "f769.h"
import f769;
//C     #include "f770.h"
import f770;
//C     #include "f771.h"
import f771;
//C     #include "f772.h"
import f772;
//C     #include "f773.h"
import f773;
//C     #include "f774.h"
import f774;
//C     #include "f775.h"
import f775;
//C     #include "f776.h"
import f776;
//C     #include "f777.h"
import f777;
//C     #include "f778.h"
import f778;
//C     #include "f779.h"
import f779;
//C     #include "f780.h"
import f780;
//C     #include "f781.h"
import f781;
//C     #include "f782.h"
import f782;
//C     #include "f783.h"
import f783;
//C     #include "f784.h"
import f784;
//C     #include "f785.h"
import f785;
//C     #include "f786.h"
import f786;
//C     #include "f787.h"
import f787;
//C     #include "f788.h"
import f788;
//C     #include "f789.h"
import f789;
//C     #include "f790.h"
import f790;
//C     #include "f791.h"
import f791;
//C     #include "f792.h"
import f792;
//C     #include "f793.h"
import f793;
//C     #include "f794.h"
import f794;
//C     #include "f795.h"
import f795;
//C     #include "f796.h"
import f796;
//C     #include "f797.h"
import f797;
//C     #include "f798.h"
import f798;
//C     #include "f799.h"
import f799;
//C     #include "f800.h"
import f800;
//C     #include "f801.h"
import f801;
//C     #include "f802.h"
import f802;
//C     #include "f803.h"
import f803;
//C     #include "f804.h"
import f804;
//C     #include "f805.h"
import f805;
//C     #include "f806.h"
import f806;
//C     #include "f807.h"
import f807;
//C     #include "f808.h"
import f808;
//C     #include "f809.h"
import f809;
//C     #include "f810.h"
import f810;
//C     #include "f811.h"
import f811;
//C     #include "f812.h"
import f812;
//C     #include "f813.h"
import f813;
//C     #include "f814.h"
import f814;
//C     #include "f815.h"
import f815;
//C     #include "f816.h"
import f816;
//C     #include "f817.h"
import f817;
//C     #include "f818.h"
import f818;
//C     #include "f819.h"
import f819;
//C     #include "f820.h"
import f820;
//C     #include "f821.h"
import f821;
//C     #include "f822.h"
import f822;
//C     #include "f823.h"
import f823;
//C     #include "f824.h"
import f824;
//C     #include "f825.h"
import f825;
//C     #include "f826.h"
import f826;
//C     #include "f827.h"
import f827;
//C     #include "f828.h"
import f828;
//C     #include "f829.h"
import f829;
//C     #include "f830.h"
import f830;
//C     #include "f831.h"
import f831;
//C     #include "f832.h"
import f832;
//C     #include "f833.h"
import f833;
//C     #include "f834.h"
import f834;
//C     #include "f835.h"
import f835;
//C     #include "f836.h"
import f836;
//C     #include "f837.h"
import f837;
//C     #include "f838.h"
import f838;
//C     #include "f839.h"
import f839;
//C     #include "f840.h"
import f840;
//C     #include "f841.h"
import f841;
//C     #include "f842.h"
import f842;
//C     #include "f843.h"
import f843;
//C     #include "f844.h"
import f844;
//C     #include "f845.h"
import f845;
//C     #include "f846.h"
import f846;
//C     #include "f847.h"
import f847;
//C     #include "f848.h"
import f848;
//C     #include "f849.h"
import f849;
//C     #include "f850.h"
import f850;
//C     #include "f851.h"
import f851;
//C     #include "f852.h"
import f852;
//C     #include "f853.h"
import f853;
//C     #include "f854.h"
import f854;
//C     #include "f855.h"
import f855;
//C     #include "f856.h"
import f856;
//C     #include "f857.h"
import f857;
//C     #include "f858.h"
import f858;
//C     #include "f859.h"
import f859;
//C     #include "f860.h"
import f860;
//C     #include "f861.h"
import f861;
//C     #include "f862.h"
import f862;
//C     #include "f863.h"
import f863;
//C     #include "f864.h"
import f864;
//C     #include "f865.h"
import f865;
//C     #include "f866.h"
import f866;
//C     #include "f867.h"
import f867;
//C     #include "f868.h"
import f868;
//C     #include "f869.h"
import f869;
//C     #include "f870.h"
import f870;
//C     #include "f871.h"
import f871;
//C     #include "f872.h"
import f872;
//C     #include "f873.h"
import f873;
//C     #include "f874.h"
import f874;
//C     #include "f875.h"
import f875;
//C     #include "f876.h"
import f876;
//C     #include "f877.h"
import f877;
//C     #include "f878.h"
import f878;
//C     #include "f879.h"
import f879;
//C     #include "f880.h"
import f880;
//C     #include "f881.h"
import f881;
//C     #include "f882.h"
import f882;
//C     #include "f883.h"
import f883;
//C     #include "f884.h"
import f884;
//C     #include "f885.h"
import f885;
//C     #include "f886.h"
import f886;
//C     #include "f887.h"
import f887;
//C     #include "f888.h"
import f888;
//C     #include "f889.h"
import f889;
//C     #include "f890.h"
import f890;
//C     #include "f891.h"
import f891;
//C     #include "f892.h"
import f892;
//C     #include "f893.h"
import f893;
//C     #include "f894.h"
import f894;
//C     #include "f895.h"
import f895;
//C     #include "f896.h"
import f896;
//C     #include "f897.h"
import f897;
//C     #include "f898.h"
import f898;
//C     #include "f899.h"
import f899;
//C     #include "f900.h"
import f900;
//C     #include "f901.h"
import f901;
//C     #include "f902.h"
import f902;
//C     #include "f903.h"
import f903;
//C     #include "f904.h"
import f904;
//C     #include "f905.h"
import f905;
//C     #include "f906.h"
import f906;
//C     #include "f907.h"
import f907;
//C     #include "f908.h"
import f908;
//C     #include "f909.h"
import f909;
//C     #include "f910.h"
import f910;
//C     #include "f911.h"
import f911;
//C     #include "f912.h"
import f912;
//C     #include "f913.h"
import f913;
//C     #include "f914.h"
import f914;
//C     #include "f915.h"
import f915;
//C     #include "f916.h"
import f916;
//C     #include "f917.h"
import f917;
//C     #include "f918.h"
import f918;
//C     #include "f919.h"
import f919;
//C     #include "f920.h"
import f920;
//C     #include "f921.h"
import f921;
//C     #include "f922.h"
import f922;
//C     #include "f923.h"
import f923;
//C     #include "f924.h"
import f924;
//C     #include "f925.h"
import f925;
//C     #include "f926.h"
import f926;
//C     #include "f927.h"
import f927;
//C     #include "f928.h"
import f928;
//C     #include "f929.h"
import f929;
//C     #include "f930.h"
import f930;
//C     #include "f931.h"
import f931;
//C     #include "f932.h"
import f932;
//C     #include "f933.h"
import f933;
//C     #include "f934.h"
import f934;
//C     #include "f935.h"
import f935;
//C     #include "f936.h"
import f936;
//C     #include "f937.h"
import f937;
//C     #include "f938.h"
import f938;
//C     #include "f939.h"
import f939;
//C     #include "f940.h"
import f940;
//C     #include "f941.h"
import f941;
//C     #include "f942.h"
import f942;
//C     #include "f943.h"
import f943;
//C     #include "f944.h"
import f944;
//C     #include "f945.h"
import f945;
//C     #include "f946.h"
import f946;
//C     #include "f947.h"
import f947;
//C     #include "f948.h"
import f948;
//C     #include "f949.h"
import f949;
//C     #include "f950.h"
import f950;
//C     #include "f951.h"
import f951;
//C     #include "f952.h"
import f952;
//C     #include "f953.h"
import f953;
//C     #include "f954.h"
import f954;
//C     #include "f955.h"
import f955;
//C     #include "f956.h"
import f956;
//C     #include "f957.h"
import f957;
//C     #include "f958.h"
import f958;
//C     #include "f959.h"
import f959;
//C     #include "f960.h"
import f960;
//C     #include "f961.h"
import f961;
//C     #include "f962.h"
import f962;
//C     #include "f963.h"
import f963;
//C     #include "f964.h"
import f964;
//C     #include "f965.h"
import f965;
//C     #include "f966.h"
import f966;
//C     #include "f967.h"
import f967;
//C     #include "f968.h"
import f968;
//C     #include "f969.h"
import f969;
//C     #include "f970.h"
import f970;
//C     #include "f971.h"
import f971;
//C     #include "f972.h"
import f972;
//C     #include "f973.h"
import f973;
//C     #include "f974.h"
import f974;
//C     #include "f975.h"
import f975;
//C     #include "f976.h"
import f976;
//C     #include "f977.h"
import f977;
//C     #include "f978.h"
import f978;
//C     #include "f979.h"
import f979;
//C     #include "f980.h"
import f980;
//C     #include "f981.h"
import f981;
//C     #include "f982.h"
import f982;
//C     #include "f983.h"
import f983;
//C     #include "f984.h"
import f984;
//C     #include "f985.h"
import f985;
//C     #include "f986.h"
import f986;
//C     #include "f987.h"
import f987;
//C     #include "f988.h"
import f988;
//C     #include "f989.h"
import f989;
//C     #include "f990.h"
import f990;
//C     #include "f991.h"
import f991;
//C     #include "f992.h"
import f992;
//C     #include "f993.h"
import f993;
//C     #include "f994.h"
import f994;
//C     #include "f995.h"
import f995;
//C     #include "f996.h"
import f996;
//C     #include "f997.h"
import f997;
//C     #include "f998.h"
import f998;
//C     #include "f999.h"
import f999;
//C     #include "f1000.h"
import f1000;
//C     #include "f1001.h"
import f1001;
//C     #include "f1002.h"
import f1002;
//C     #include "f1003.h"
import f1003;
//C     #include "f1004.h"
import f1004;
//C     #include "f1005.h"
import f1005;
//C     #include "f1006.h"
import f1006;
//C     #include "f1007.h"
import f1007;
//C     #include "f1008.h"
import f1008;
//C     #include "f1009.h"
import f1009;
//C     #include "f1010.h"
import f1010;
//C     #include "f1011.h"
import f1011;
//C     #include "f1012.h"
import f1012;
//C     #include "f1013.h"
import f1013;
//C     #include "f1014.h"
import f1014;
//C     #include "f1015.h"
import f1015;
//C     #include "f1016.h"
import f1016;
//C     #include "f1017.h"
import f1017;
//C     #include "f1018.h"
import f1018;
//C     #include "f1019.h"
import f1019;
//C     #include "f1020.h"
import f1020;
//C     #include "f1021.h"
import f1021;
//C     #include "f1022.h"
import f1022;
//C     #include "f1023.h"
import f1023;
