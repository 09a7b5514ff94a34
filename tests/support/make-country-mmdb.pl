#!/usr/bin/perl
# Writes a small MaxMind DB file for the country look-up's tests.
#
#   make-country-mmdb.pl LAYOUT IP_VERSION DATABASE_TYPE OUTPUT [CIDR=VALUE ...]
#
# LAYOUT is how each record is written:
#   maxmind     { country => { iso_code => CC }, registered_country => { iso_code => RC } }
#               for VALUE "CC/RC" (GeoLite2-Country); "CC" writes no registered
#               country, "/RC" no country
#   flat        { country_code => VALUE }                    (ip-location-db)
#   asn         { autonomous_system_number => VALUE, ... }   (GeoLite2-ASN)
# IP_VERSION is 4 or 6; IPv4 networks in a version 6 tree sit at ::a.b.c.d.
# Reserved networks (loopback included) are kept, so tests can use 127.0.0.0/8
# and ::1.
use strict;
use warnings;

use MaxMind::DB::Writer::Tree;

die "usage: $0 LAYOUT IP_VERSION DATABASE_TYPE OUTPUT [CIDR=VALUE ...]\n" if @ARGV < 4;
my ($layout, $ip_version, $database_type, $output, @networks) = @ARGV;

my %types = (
    country                        => 'map',
    registered_country             => 'map',
    iso_code                       => 'utf8_string',
    country_code                   => 'utf8_string',
    autonomous_system_number       => 'uint32',
    autonomous_system_organization => 'utf8_string',
);

my %records = (
    maxmind => sub {
        my ($country, $registered) = split m{/}, $_[0], 2;
        my %record;
        $record{country} = { iso_code => $country } if defined $country && length $country;
        $record{registered_country} = { iso_code => $registered } if defined $registered;
        return \%record;
    },
    flat       => sub { { country_code => $_[0] } },
    asn        => sub {
        { autonomous_system_number => $_[0], autonomous_system_organization => "AS$_[0]" }
    },
);
my $record = $records{$layout} or die "unknown layout: $layout\n";

my $tree = MaxMind::DB::Writer::Tree->new(
    ip_version               => $ip_version,
    record_size              => 24,
    database_type            => $database_type,
    languages                => ['en'],
    description              => { en => 'Sievegate test database' },
    remove_reserved_networks => 0,
    map_key_type_callback    => sub { $types{ $_[0] } or die "no type for key $_[0]\n" },
);

for my $pair (@networks) {
    my ($network, $value) = split /=/, $pair, 2;
    die "not CIDR=VALUE: $pair\n" unless defined $value;
    $tree->insert_network($network, $record->($value));
}

open my $file, '>:raw', $output or die "cannot write $output: $!\n";
$tree->write_tree($file);
close $file or die "cannot write $output: $!\n";
